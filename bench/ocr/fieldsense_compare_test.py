#!/usr/bin/env python3
"""The word-space scoring of fieldsense_compare.py on small readings."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fieldsense_compare  # noqa: E402


class SpaceScoresTest(unittest.TestCase):
    def test_readings(self):
        # (true text, reading, (hits, spaces read, true spaces))
        cases = [
            ("file level", "file level", (1, 1, 1)),
            # A misread letter beside a blank keeps the blank's place.
            ("file level", "file 1evel", (1, 1, 1)),
            ("light model", "1ight mode1", (1, 1, 1)),
            # A dropped or an added character leaves its neighbourhood unaligned.
            ("ab cd", "ab d", (0, 1, 1)),
            ("ab cd", "ab xxcd", (0, 1, 1)),
            ("abcd", "ab cd", (0, 1, 0)),
            ("ab cd", "abcd", (0, 0, 1)),
        ]
        for truth, read, expected in cases:
            with self.subTest(truth=truth, read=read):
                self.assertEqual(fieldsense_compare.space_scores(truth, read), expected)

    def test_hangul_joints_only(self):
        truth = "가나 다라 2010 마"
        score = fieldsense_compare.space_scores
        joint = fieldsense_compare.hangul_joint
        self.assertEqual(score(truth, "가나 다라2010마"), (1, 1, 3))
        self.assertEqual(score(truth, "가나 다라2010마", joint), (1, 1, 1))
        # Spaces read beside the number neither hit nor miss when left out.
        self.assertEqual(score(truth, "가나 다라 2010 마", joint), (1, 1, 1))
        # An extra space between two syllables still counts against the reading.
        self.assertEqual(score(truth, "가 나 다라 2010 마", joint), (1, 2, 1))


if __name__ == "__main__":
    unittest.main()
