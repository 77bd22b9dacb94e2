# Drawn by bench/run from scaling.dat: ns per element against N.
set terminal svg size 1500,500 dynamic font 'sans,11' noenhanced
set output 'scaling.svg'
set logscale x 10
set format x '10^%T'
set xlabel 'N (elements)'
set ylabel 'ns per element'
set yrange [0:*]
set key right center
set xrange [500:2e7]
set grid
set multiplot layout 1,3
set title 'push N, then destroy'
plot 'scaling.dat' index 0 using 1:2 with linespoints title 'Stack<int>', 'scaling.dat' index 0 using 1:3 with linespoints title 'Stack<const char*>', 'scaling.dat' index 0 using 1:4 with linespoints title 'node_chain<int>', 'scaling.dat' index 0 using 1:5 with linespoints title 'forward_list<int>', 'scaling.dat' index 0 using 1:6 with linespoints title 'stack<deque<int>>', 'scaling.dat' index 0 using 1:7 with linespoints title 'stack<vector<int>>'
set title 'push N, then pop N'
plot 'scaling.dat' index 1 using 1:2 with linespoints title 'Stack<int>', 'scaling.dat' index 1 using 1:3 with linespoints title 'Stack<const char*>', 'scaling.dat' index 1 using 1:4 with linespoints title 'node_chain<int>', 'scaling.dat' index 1 using 1:5 with linespoints title 'forward_list<int>', 'scaling.dat' index 1 using 1:6 with linespoints title 'stack<deque<int>>', 'scaling.dat' index 1 using 1:7 with linespoints title 'stack<vector<int>>'
set title 'one push and one pop at depth N (per pair)'
plot 'scaling.dat' index 2 using 1:2 with linespoints title 'Stack<int>', 'scaling.dat' index 2 using 1:3 with linespoints title 'Stack<const char*>', 'scaling.dat' index 2 using 1:4 with linespoints title 'node_chain<int>', 'scaling.dat' index 2 using 1:5 with linespoints title 'forward_list<int>', 'scaling.dat' index 2 using 1:6 with linespoints title 'stack<deque<int>>', 'scaling.dat' index 2 using 1:7 with linespoints title 'stack<vector<int>>'
unset multiplot
