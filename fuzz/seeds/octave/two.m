# Created by Octave 8, a comment
# name: a
# type: matrix
# rows: 2
# columns: 1
 1
 2


# name: b
# type: matrix
# rows: 2
# columns: 2
 3 4
 NaN 6.5e-3
