#!/usr/bin/env python3
# Prints COUNT lines of four to seven common English words, the same every
# run (a fixed seed), each starting with a capital: the lines the scanner's
# benchmarks have the simulated pen pass over.
#   english_lines.py COUNT
import random, sys
words = ("the of and to in is was for that with as on by at from his her they which this be have are not an or "
         "had but were all one their there been has when who will more no if out so said what up its about into "
         "than them can only other new some could time these two may then do first any my now such like our over "
         "man me even most made after also did many before must through back years where much your way well down "
         "should because each just those people how too little state good very make world still own see men work "
         "long get here between both life being under never day same another know while last might us great old "
         "year off come since against go came right used take three").split()
pick = random.Random(7)
for _ in range(int(sys.argv[1])):
    line = " ".join(pick.choice(words) for _ in range(pick.randint(4, 7)))
    print(line[0].upper() + line[1:])
