set title "`date`"
system "ls"
! echo hi
load 'other.gp'
call "x.gp" 1 2
f(x) = x**2; eval "plot f(x)"
set print "| cat"
plot '< cat data' using 1:2
set output 'a.png'; plot sin(x) # system
s = "sys"."tem"; @s
