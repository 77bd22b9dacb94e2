# SPDX-License-Identifier: BSL-1.0
# Drawn by bench/run from scaling.dat: ns per element against N,
# medians joined by lines, and thin bars from the fastest to the
# slowest round; both axes logarithmic.
set terminal svg size 1500,820 dynamic font 'sans,11' noenhanced
set output 'scaling.svg'
set linetype 1 lc rgb '#e6194b' pt 1 ps 0.7 lw 1.2
set linetype 2 lc rgb '#3cb44b' pt 2 ps 0.7 lw 1.2
set linetype 3 lc rgb '#4363d8' pt 3 ps 0.7 lw 1.2
set linetype 4 lc rgb '#f58231' pt 4 ps 0.7 lw 1.2
set linetype 5 lc rgb '#911eb4' pt 5 ps 0.7 lw 1.2
set linetype 6 lc rgb '#42d4f4' pt 6 ps 0.7 lw 1.2
set linetype 7 lc rgb '#f032e6' pt 7 ps 0.7 lw 1.2
set linetype 8 lc rgb '#9a6324' pt 8 ps 0.7 lw 1.2
set linetype 9 lc rgb '#000075' pt 9 ps 0.7 lw 1.2
set linetype 10 lc rgb '#808000' pt 10 ps 0.7 lw 1.2
set linetype 11 lc rgb '#469990' pt 11 ps 0.7 lw 1.2
set linetype 12 lc rgb '#800000' pt 12 ps 0.7 lw 1.2
set linetype 13 lc rgb '#a9a9a9' pt 13 ps 0.7 lw 1.2
set linetype 14 lc rgb '#000000' pt 14 ps 0.7 lw 1.2
set linetype 15 lc rgb '#7fbf00' pt 15 ps 0.7 lw 1.2
set linetype 16 lc rgb '#c8a000' pt 1 ps 0.7 lw 1.2
set linetype 17 lc rgb '#7b68ee' pt 2 ps 0.7 lw 1.2
set linetype 18 lc rgb '#c71585' pt 3 ps 0.7 lw 1.2
set linetype 19 lc rgb '#2f4f4f' pt 4 ps 0.7 lw 1.2
set datafile missing '?'
set logscale xy 10
set format x '10^%T'
set xlabel 'N (elements)'
set ylabel 'ns per element'
set xrange [500:2e7]
set grid
unset key
set multiplot
set origin 0.0000,0.22
set size 0.2500,0.78
set title 'push N, then destroy'
plot 'scaling.dat' index 0 using ($1*0.8318):2:3:4 with yerrorbars lt 1 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.8318):2 with linespoints lt 1 notitle, \
  'scaling.dat' index 0 using ($1*0.8490):5:6:7 with yerrorbars lt 2 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.8490):5 with linespoints lt 2 notitle, \
  'scaling.dat' index 0 using ($1*0.8665):8:9:10 with yerrorbars lt 3 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.8665):8 with linespoints lt 3 notitle, \
  'scaling.dat' index 0 using ($1*0.8844):11:12:13 with yerrorbars lt 4 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.8844):11 with linespoints lt 4 notitle, \
  'scaling.dat' index 0 using ($1*0.9027):14:15:16 with yerrorbars lt 5 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.9027):14 with linespoints lt 5 notitle, \
  'scaling.dat' index 0 using ($1*0.9214):17:18:19 with yerrorbars lt 6 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.9214):17 with linespoints lt 6 notitle, \
  'scaling.dat' index 0 using ($1*0.9404):20:21:22 with yerrorbars lt 7 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.9404):20 with linespoints lt 7 notitle, \
  'scaling.dat' index 0 using ($1*0.9599):23:24:25 with yerrorbars lt 8 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.9599):23 with linespoints lt 8 notitle, \
  'scaling.dat' index 0 using ($1*0.9797):26:27:28 with yerrorbars lt 9 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*0.9797):26 with linespoints lt 9 notitle, \
  'scaling.dat' index 0 using ($1*1.0000):29:30:31 with yerrorbars lt 10 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.0000):29 with linespoints lt 10 notitle, \
  'scaling.dat' index 0 using ($1*1.0207):32:33:34 with yerrorbars lt 11 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.0207):32 with linespoints lt 11 notitle, \
  'scaling.dat' index 0 using ($1*1.0418):35:36:37 with yerrorbars lt 12 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.0418):35 with linespoints lt 12 notitle, \
  'scaling.dat' index 0 using ($1*1.0633):38:39:40 with yerrorbars lt 13 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.0633):38 with linespoints lt 13 notitle, \
  'scaling.dat' index 0 using ($1*1.0853):41:42:43 with yerrorbars lt 14 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.0853):41 with linespoints lt 14 notitle, \
  'scaling.dat' index 0 using ($1*1.1078):44:45:46 with yerrorbars lt 15 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.1078):44 with linespoints lt 15 notitle, \
  'scaling.dat' index 0 using ($1*1.1307):47:48:49 with yerrorbars lt 16 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.1307):47 with linespoints lt 16 notitle, \
  'scaling.dat' index 0 using ($1*1.1540):50:51:52 with yerrorbars lt 17 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.1540):50 with linespoints lt 17 notitle, \
  'scaling.dat' index 0 using ($1*1.1779):53:54:55 with yerrorbars lt 18 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.1779):53 with linespoints lt 18 notitle, \
  'scaling.dat' index 0 using ($1*1.2023):56:57:58 with yerrorbars lt 19 lw 0.5 ps 0 notitle, \
  '' index 0 using ($1*1.2023):56 with linespoints lt 19 notitle
set origin 0.2500,0.22
set size 0.2500,0.78
set title 'push N, then pop N'
plot 'scaling.dat' index 1 using ($1*0.8318):2:3:4 with yerrorbars lt 1 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.8318):2 with linespoints lt 1 notitle, \
  'scaling.dat' index 1 using ($1*0.8490):5:6:7 with yerrorbars lt 2 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.8490):5 with linespoints lt 2 notitle, \
  'scaling.dat' index 1 using ($1*0.8665):8:9:10 with yerrorbars lt 3 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.8665):8 with linespoints lt 3 notitle, \
  'scaling.dat' index 1 using ($1*0.8844):11:12:13 with yerrorbars lt 4 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.8844):11 with linespoints lt 4 notitle, \
  'scaling.dat' index 1 using ($1*0.9027):14:15:16 with yerrorbars lt 5 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.9027):14 with linespoints lt 5 notitle, \
  'scaling.dat' index 1 using ($1*0.9214):17:18:19 with yerrorbars lt 6 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.9214):17 with linespoints lt 6 notitle, \
  'scaling.dat' index 1 using ($1*0.9404):20:21:22 with yerrorbars lt 7 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.9404):20 with linespoints lt 7 notitle, \
  'scaling.dat' index 1 using ($1*0.9599):23:24:25 with yerrorbars lt 8 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.9599):23 with linespoints lt 8 notitle, \
  'scaling.dat' index 1 using ($1*0.9797):26:27:28 with yerrorbars lt 9 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*0.9797):26 with linespoints lt 9 notitle, \
  'scaling.dat' index 1 using ($1*1.0000):29:30:31 with yerrorbars lt 10 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.0000):29 with linespoints lt 10 notitle, \
  'scaling.dat' index 1 using ($1*1.0207):32:33:34 with yerrorbars lt 11 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.0207):32 with linespoints lt 11 notitle, \
  'scaling.dat' index 1 using ($1*1.0418):35:36:37 with yerrorbars lt 12 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.0418):35 with linespoints lt 12 notitle, \
  'scaling.dat' index 1 using ($1*1.0633):38:39:40 with yerrorbars lt 13 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.0633):38 with linespoints lt 13 notitle, \
  'scaling.dat' index 1 using ($1*1.0853):41:42:43 with yerrorbars lt 14 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.0853):41 with linespoints lt 14 notitle, \
  'scaling.dat' index 1 using ($1*1.1078):44:45:46 with yerrorbars lt 15 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.1078):44 with linespoints lt 15 notitle, \
  'scaling.dat' index 1 using ($1*1.1307):47:48:49 with yerrorbars lt 16 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.1307):47 with linespoints lt 16 notitle, \
  'scaling.dat' index 1 using ($1*1.1540):50:51:52 with yerrorbars lt 17 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.1540):50 with linespoints lt 17 notitle, \
  'scaling.dat' index 1 using ($1*1.1779):53:54:55 with yerrorbars lt 18 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.1779):53 with linespoints lt 18 notitle, \
  'scaling.dat' index 1 using ($1*1.2023):56:57:58 with yerrorbars lt 19 lw 0.5 ps 0 notitle, \
  '' index 1 using ($1*1.2023):56 with linespoints lt 19 notitle
set origin 0.5000,0.22
set size 0.2500,0.78
set title 'one push and one pop at depth N (per pair)'
plot 'scaling.dat' index 2 using ($1*0.8318):2:3:4 with yerrorbars lt 1 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.8318):2 with linespoints lt 1 notitle, \
  'scaling.dat' index 2 using ($1*0.8490):5:6:7 with yerrorbars lt 2 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.8490):5 with linespoints lt 2 notitle, \
  'scaling.dat' index 2 using ($1*0.8665):8:9:10 with yerrorbars lt 3 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.8665):8 with linespoints lt 3 notitle, \
  'scaling.dat' index 2 using ($1*0.8844):11:12:13 with yerrorbars lt 4 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.8844):11 with linespoints lt 4 notitle, \
  'scaling.dat' index 2 using ($1*0.9027):14:15:16 with yerrorbars lt 5 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.9027):14 with linespoints lt 5 notitle, \
  'scaling.dat' index 2 using ($1*0.9214):17:18:19 with yerrorbars lt 6 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.9214):17 with linespoints lt 6 notitle, \
  'scaling.dat' index 2 using ($1*0.9404):20:21:22 with yerrorbars lt 7 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.9404):20 with linespoints lt 7 notitle, \
  'scaling.dat' index 2 using ($1*0.9599):23:24:25 with yerrorbars lt 8 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.9599):23 with linespoints lt 8 notitle, \
  'scaling.dat' index 2 using ($1*0.9797):26:27:28 with yerrorbars lt 9 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*0.9797):26 with linespoints lt 9 notitle, \
  'scaling.dat' index 2 using ($1*1.0000):29:30:31 with yerrorbars lt 10 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.0000):29 with linespoints lt 10 notitle, \
  'scaling.dat' index 2 using ($1*1.0207):32:33:34 with yerrorbars lt 11 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.0207):32 with linespoints lt 11 notitle, \
  'scaling.dat' index 2 using ($1*1.0418):35:36:37 with yerrorbars lt 12 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.0418):35 with linespoints lt 12 notitle, \
  'scaling.dat' index 2 using ($1*1.0633):38:39:40 with yerrorbars lt 13 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.0633):38 with linespoints lt 13 notitle, \
  'scaling.dat' index 2 using ($1*1.0853):41:42:43 with yerrorbars lt 14 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.0853):41 with linespoints lt 14 notitle, \
  'scaling.dat' index 2 using ($1*1.1078):44:45:46 with yerrorbars lt 15 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.1078):44 with linespoints lt 15 notitle, \
  'scaling.dat' index 2 using ($1*1.1540):50:51:52 with yerrorbars lt 17 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.1540):50 with linespoints lt 17 notitle, \
  'scaling.dat' index 2 using ($1*1.1779):53:54:55 with yerrorbars lt 18 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.1779):53 with linespoints lt 18 notitle, \
  'scaling.dat' index 2 using ($1*1.2023):56:57:58 with yerrorbars lt 19 lw 0.5 ps 0 notitle, \
  '' index 2 using ($1*1.2023):56 with linespoints lt 19 notitle
set origin 0.7500,0.22
set size 0.2500,0.78
set title 'the first N pushes of a process (destruction untimed)'
plot 'scaling.dat' index 3 using ($1*0.8318):2:3:4 with yerrorbars lt 1 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.8318):2 with linespoints lt 1 notitle, \
  'scaling.dat' index 3 using ($1*0.8490):5:6:7 with yerrorbars lt 2 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.8490):5 with linespoints lt 2 notitle, \
  'scaling.dat' index 3 using ($1*0.8665):8:9:10 with yerrorbars lt 3 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.8665):8 with linespoints lt 3 notitle, \
  'scaling.dat' index 3 using ($1*0.8844):11:12:13 with yerrorbars lt 4 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.8844):11 with linespoints lt 4 notitle, \
  'scaling.dat' index 3 using ($1*0.9027):14:15:16 with yerrorbars lt 5 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.9027):14 with linespoints lt 5 notitle, \
  'scaling.dat' index 3 using ($1*0.9214):17:18:19 with yerrorbars lt 6 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.9214):17 with linespoints lt 6 notitle, \
  'scaling.dat' index 3 using ($1*0.9404):20:21:22 with yerrorbars lt 7 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.9404):20 with linespoints lt 7 notitle, \
  'scaling.dat' index 3 using ($1*0.9599):23:24:25 with yerrorbars lt 8 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.9599):23 with linespoints lt 8 notitle, \
  'scaling.dat' index 3 using ($1*0.9797):26:27:28 with yerrorbars lt 9 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*0.9797):26 with linespoints lt 9 notitle, \
  'scaling.dat' index 3 using ($1*1.0000):29:30:31 with yerrorbars lt 10 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.0000):29 with linespoints lt 10 notitle, \
  'scaling.dat' index 3 using ($1*1.0207):32:33:34 with yerrorbars lt 11 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.0207):32 with linespoints lt 11 notitle, \
  'scaling.dat' index 3 using ($1*1.0418):35:36:37 with yerrorbars lt 12 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.0418):35 with linespoints lt 12 notitle, \
  'scaling.dat' index 3 using ($1*1.0633):38:39:40 with yerrorbars lt 13 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.0633):38 with linespoints lt 13 notitle, \
  'scaling.dat' index 3 using ($1*1.0853):41:42:43 with yerrorbars lt 14 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.0853):41 with linespoints lt 14 notitle, \
  'scaling.dat' index 3 using ($1*1.1078):44:45:46 with yerrorbars lt 15 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.1078):44 with linespoints lt 15 notitle, \
  'scaling.dat' index 3 using ($1*1.1307):47:48:49 with yerrorbars lt 16 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.1307):47 with linespoints lt 16 notitle, \
  'scaling.dat' index 3 using ($1*1.1540):50:51:52 with yerrorbars lt 17 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.1540):50 with linespoints lt 17 notitle, \
  'scaling.dat' index 3 using ($1*1.1779):53:54:55 with yerrorbars lt 18 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.1779):53 with linespoints lt 18 notitle, \
  'scaling.dat' index 3 using ($1*1.2023):56:57:58 with yerrorbars lt 19 lw 0.5 ps 0 notitle, \
  '' index 3 using ($1*1.2023):56 with linespoints lt 19 notitle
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
set key center center maxrows 4 width 2 font ',11'
set xrange [0:1]
set yrange [0:1]
plot 2 with linespoints lt 1 title 'Stack<int>', \
  2 with linespoints lt 2 title 'counted_temp_chain<int>', \
  2 with linespoints lt 3 title 'counted_chain<int>', \
  2 with linespoints lt 4 title 'pool::Stack<int>', \
  2 with linespoints lt 5 title 'stack<vector<int>>', \
  2 with linespoints lt 6 title 'stack<deque<int>>', \
  2 with linespoints lt 7 title 'prefaulted_chain<int>', \
  2 with linespoints lt 8 title 'array<int>', \
  2 with linespoints lt 9 title 'pool::Stack<int>&', \
  2 with linespoints lt 10 title 'stack<vector<int>>&', \
  2 with linespoints lt 11 title 'forward_list<int>', \
  2 with linespoints lt 12 title 'Stack<int, free_list>', \
  2 with linespoints lt 13 title 'counted_temp_chain<int, free_list>', \
  2 with linespoints lt 14 title 'counted_chain<int, free_list>', \
  2 with linespoints lt 15 title 'pmr::Stack<int> pool', \
  2 with linespoints lt 16 title 'pmr::Stack<int> monotonic', \
  2 with linespoints lt 17 title 'pool::Stack<std::string>', \
  2 with linespoints lt 18 title 'stack<vector<std::string>>', \
  2 with linespoints lt 19 title 'Stack<std::string>'
unset multiplot
