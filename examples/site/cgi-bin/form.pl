#!/usr/bin/perl
# A guest-book style form handled with CGI.pm: the same program shows the form
# (GET without fields), and answers it by GET or POST.
use strict;
use warnings;
use CGI qw(-utf8);

# Fields arrive decoded from UTF-8 (-utf8), so they go out encoded again.
binmode STDOUT, ':encoding(UTF-8)';

my $q = CGI->new;
my $name = $q->param('name') // '';
my $colour = $q->param('colour') // '';
my $note = $q->param('note') // '';

print $q->header(-type => 'text/html', -charset => 'utf-8');
print "<!DOCTYPE html>\n<html><head><title>Form</title></head><body>\n";
print "<h1>A form handled by CGI.pm</h1>\n";

if ($name ne '' || $note ne '') {
    print "<p id=\"answer\">Thank you, <b>", $q->escapeHTML($name), "</b>.</p>\n";
    print "<p>Method: <span id=\"method\">", $q->escapeHTML($q->request_method), "</span></p>\n";
    print "<p>Favourite colour: <span id=\"colour\">", $q->escapeHTML($colour), "</span></p>\n";
    print "<p>Note: <span id=\"note\">", $q->escapeHTML($note), "</span></p>\n";
}

for my $method (qw(POST GET)) {
    print "<h2>By $method</h2>\n";
    print "<form id=\"form-", lc $method, "\" method=\"$method\" action=\"/cgi-bin/form.pl\">\n";
    print "<p><label>Name <input name=\"name\"></label></p>\n";
    print "<p><label>Colour <select name=\"colour\"><option>red</option><option>green</option><option>blue</option></select></label></p>\n";
    print "<p><label>Note <textarea name=\"note\"></textarea></label></p>\n";
    print "<p><input type=\"submit\" value=\"Send\"></p>\n</form>\n";
}
print "<p><a href=\"/\">Home</a></p>\n</body></html>\n";
