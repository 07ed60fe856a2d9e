#!/usr/bin/perl
# The default program of the folder /clock/: asking for the folder runs it.
use strict;
use warnings;

my @days = qw(Sunday Monday Tuesday Wednesday Thursday Friday Saturday);
my ($sec, $min, $hour, $mday, $mon, $year, $wday) = localtime;
printf "Content-type: text/html\r\n\r\n";
print "<!DOCTYPE html>\n<html><head><title>Clock</title></head><body>\n";
printf "<h1 id=\"clock\">It is %02d:%02d:%02d on %s</h1>\n", $hour, $min, $sec, $days[$wday];
print "<p>This page is <code>clock/default.pl</code>, the folder's default program.</p>\n";
print "<p><a href=\"/\">Home</a></p>\n</body></html>\n";
