# boxplots
set datafile missing "?"
set xrange [0.5:1.5]
unset key
set xtics ("mpg" 1)
set boxwidth 0.3 absolute
plot \
'-' using 1:2:3:4:5 notitle w candlesticks whiskerbars 0.5, \
'-' using 1:2:2:2:2 notitle w candlesticks lt 1
1 15.425 10.4 33.9 22.8
e
1 19.2
e
