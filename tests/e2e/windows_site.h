#pragma once
// A small site as it comes from a Windows machine, for end-to-end tests:
// file and folder names in mixed case, linked from the pages in lower case,
// pages with CRLF line ends, and a folder whose names are not ASCII (one of
// them not even UTF-8, as a Latin-1 name copied over stays) with no default
// page, so that it is answered with a listing.
//
//   Index.HTM          the home page; links about.htm, images/logo.gif, fotos/,
//                      cgi-bin/counter.pl and news.shtml
//   About.htm          links index.htm back
//   Images/Logo.GIF    a 16 x 16 GIF
//   Fotos/             Café.htm, 日本語.txt, Über uns.txt, Tom & Jerry.txt,
//                      and café.txt with its é in Latin-1 (the byte E9)
//   Cgi-Bin/Counter.PL a Perl program written on Windows (#!c:/perl/bin/perl.exe,
//                      CR LF), answering with SERVER_NAME and SERVER_PORT
//   News.shtml         an include page (no ssi.exe in the root) that echoes
//                      DOCUMENT_NAME and includes Parts/Footer.htm as
//                      parts/footer.htm
//
// Tests add what they need beside it (programs, include pages, ostrelin.ini).

#include <initializer_list>
#include <string>
#include <vector>

// Writes the site into the folder (made when missing).
void BuildWindowsSite(const std::string& folder);

// The names of fotos/ as a listing read as UTF-8 shows them: as they are,
// the Latin-1 one with the replacement character, "&" escaped.
std::vector<std::string> WindowsSiteListedNames();

// A page for the site's root that fetches, from inside the browser, each of
// the addresses in the letter case given, then every link of the listing of
// fotos/, and writes one line for each into its <pre>: "URL STATUS TEXT" and
// "listed NAME STATUS TEXT" (the text with its blanks folded; none for a
// picture), besides "logo WIDTH" once the logo is drawn. Its title becomes
// "done" at the end, for --dump-dom to show.
std::string WindowsSiteProbePage(std::initializer_list<const char*> urls);
