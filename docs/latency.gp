# SPDX-License-Identifier: BSL-1.0
# Drawn by bench/run from latency.dat: ns per batch of 8 pushes
# at each quantile, medians over the rounds joined by lines, thin
# bars from the least to the greatest; y logarithmic.
set terminal svg size 1200,700 dynamic font 'sans,11' noenhanced
set output 'latency.svg'
set linetype 1 lc rgb '#e6194b' pt 1 ps 0.7 lw 1.2
set linetype 2 lc rgb '#3cb44b' pt 2 ps 0.7 lw 1.2
set linetype 3 lc rgb '#4363d8' pt 3 ps 0.7 lw 1.2
set linetype 4 lc rgb '#f58231' pt 4 ps 0.7 lw 1.2
set linetype 5 lc rgb '#911eb4' pt 5 ps 0.7 lw 1.2
set linetype 6 lc rgb '#42d4f4' pt 6 ps 0.7 lw 1.2
set linetype 7 lc rgb '#f032e6' pt 7 ps 0.7 lw 1.2
set logscale y 10
set xtics ('p50' 1, 'p99' 2, 'p99.9' 3, 'max' 4)
set xrange [0.5:4.5]
set ylabel 'ns per batch'
set format y '10^%T'
set grid
unset key
set multiplot
set origin 0.0000,0.22
set size 0.5000,0.78
set title 'push latency per batch of 8, N = 10^6'
plot 'latency.dat' index 0 using ($1+-0.150):2:3:4 with yerrorbars lt 1 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1+-0.150):2 with linespoints lt 1 notitle, \
  'latency.dat' index 0 using ($1+-0.100):5:6:7 with yerrorbars lt 2 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1+-0.100):5 with linespoints lt 2 notitle, \
  'latency.dat' index 0 using ($1+-0.050):8:9:10 with yerrorbars lt 3 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1+-0.050):8 with linespoints lt 3 notitle, \
  'latency.dat' index 0 using ($1+0.000):11:12:13 with yerrorbars lt 4 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1+0.000):11 with linespoints lt 4 notitle, \
  'latency.dat' index 0 using ($1+0.050):14:15:16 with yerrorbars lt 5 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1+0.050):14 with linespoints lt 5 notitle, \
  'latency.dat' index 0 using ($1+0.100):17:18:19 with yerrorbars lt 6 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1+0.100):17 with linespoints lt 6 notitle, \
  'latency.dat' index 0 using ($1+0.150):20:21:22 with yerrorbars lt 7 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1+0.150):20 with linespoints lt 7 notitle
set origin 0.5000,0.22
set size 0.5000,0.78
set title 'push latency per batch of 8, N = 10^7'
plot 'latency.dat' index 1 using ($1+-0.150):2:3:4 with yerrorbars lt 1 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1+-0.150):2 with linespoints lt 1 notitle, \
  'latency.dat' index 1 using ($1+-0.100):5:6:7 with yerrorbars lt 2 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1+-0.100):5 with linespoints lt 2 notitle, \
  'latency.dat' index 1 using ($1+-0.050):8:9:10 with yerrorbars lt 3 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1+-0.050):8 with linespoints lt 3 notitle, \
  'latency.dat' index 1 using ($1+0.000):11:12:13 with yerrorbars lt 4 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1+0.000):11 with linespoints lt 4 notitle, \
  'latency.dat' index 1 using ($1+0.050):14:15:16 with yerrorbars lt 5 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1+0.050):14 with linespoints lt 5 notitle, \
  'latency.dat' index 1 using ($1+0.100):17:18:19 with yerrorbars lt 6 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1+0.100):17 with linespoints lt 6 notitle, \
  'latency.dat' index 1 using ($1+0.150):20:21:22 with yerrorbars lt 7 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1+0.150):20 with linespoints lt 7 notitle
# The key, once for every panel: a panel of its own below them, of
# lines drawn outside its range.
set origin 0,0
set size 1,0.22
unset title
unset xlabel
unset ylabel
unset border
unset tics
unset grid
unset logscale
set key center center maxrows 2 width 2 font ',11'
set xrange [0:1]
set yrange [0:1]
plot 2 with linespoints lt 1 title 'stack<vector<int>>', \
  2 with linespoints lt 2 title 'pool::Stack<int>', \
  2 with linespoints lt 3 title 'stack<deque<int>>', \
  2 with linespoints lt 4 title 'Stack<int, free_list>', \
  2 with linespoints lt 5 title 'pmr::Stack<int> pool', \
  2 with linespoints lt 6 title 'pmr::Stack<int> monotonic', \
  2 with linespoints lt 7 title 'Stack<int>'
unset multiplot
