# Drawn by bench/run from scaling.dat: ns per element against N,
# medians with bars from the fastest to the slowest repetition.
set terminal svg size 1500,640 dynamic font 'sans,11' noenhanced
set output 'scaling.svg'
set logscale x 10
set format x '10^%T'
set xlabel 'N (elements)'
set ylabel 'ns per element'
set yrange [0:*]
set key below maxcols 3 font ',9'
set xrange [500:2e7]
set grid
set multiplot layout 1,3
set title 'push N, then destroy'
plot 'scaling.dat' index 0 using 1:2:3:4 with yerrorlines title 'Stack<int>', 'scaling.dat' index 0 using 1:5:6:7 with yerrorlines title 'counted_chain<int>', 'scaling.dat' index 0 using 1:8:9:10 with yerrorlines title 'bare_chain<int>', 'scaling.dat' index 0 using 1:11:12:13 with yerrorlines title 'forward_list<int>', 'scaling.dat' index 0 using 1:14:15:16 with yerrorlines title 'stack<deque<int>>', 'scaling.dat' index 0 using 1:17:18:19 with yerrorlines title 'stack<vector<int>>', 'scaling.dat' index 0 using 1:20:21:22 with yerrorlines title 'Stack<const char*>', 'scaling.dat' index 0 using 1:23:24:25 with yerrorlines title 'counted_chain<const char*>', 'scaling.dat' index 0 using 1:26:27:28 with yerrorlines title 'bare_chain<const char*>'
set title 'push N, then pop N'
plot 'scaling.dat' index 1 using 1:2:3:4 with yerrorlines title 'Stack<int>', 'scaling.dat' index 1 using 1:5:6:7 with yerrorlines title 'counted_chain<int>', 'scaling.dat' index 1 using 1:8:9:10 with yerrorlines title 'bare_chain<int>', 'scaling.dat' index 1 using 1:11:12:13 with yerrorlines title 'forward_list<int>', 'scaling.dat' index 1 using 1:14:15:16 with yerrorlines title 'stack<deque<int>>', 'scaling.dat' index 1 using 1:17:18:19 with yerrorlines title 'stack<vector<int>>', 'scaling.dat' index 1 using 1:20:21:22 with yerrorlines title 'Stack<const char*>', 'scaling.dat' index 1 using 1:23:24:25 with yerrorlines title 'counted_chain<const char*>', 'scaling.dat' index 1 using 1:26:27:28 with yerrorlines title 'bare_chain<const char*>'
set title 'one push and one pop at depth N (per pair)'
plot 'scaling.dat' index 2 using 1:2:3:4 with yerrorlines title 'Stack<int>', 'scaling.dat' index 2 using 1:5:6:7 with yerrorlines title 'counted_chain<int>', 'scaling.dat' index 2 using 1:8:9:10 with yerrorlines title 'bare_chain<int>', 'scaling.dat' index 2 using 1:11:12:13 with yerrorlines title 'forward_list<int>', 'scaling.dat' index 2 using 1:14:15:16 with yerrorlines title 'stack<deque<int>>', 'scaling.dat' index 2 using 1:17:18:19 with yerrorlines title 'stack<vector<int>>', 'scaling.dat' index 2 using 1:20:21:22 with yerrorlines title 'Stack<const char*>', 'scaling.dat' index 2 using 1:23:24:25 with yerrorlines title 'counted_chain<const char*>', 'scaling.dat' index 2 using 1:26:27:28 with yerrorlines title 'bare_chain<const char*>'
unset multiplot
