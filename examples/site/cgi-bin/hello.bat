# A shell program: run by /bin/sh with the words of the query as arguments.
# Everything it prints is HTML-escaped, arguments included.
escape() {
    printf '%s' "$1" | sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g'
}

printf 'Content-type: text/html\r\n\r\n'
echo '<!DOCTYPE html>'
echo '<html><head><title>Hello from the shell</title></head><body>'
echo '<h1 id="greeting">Hello from the shell</h1>'
echo "<p>Server: <span id=\"server\">$(escape "$SERVER_SOFTWARE") on $(escape "$SERVER_NAME"):$SERVER_PORT</span></p>"
echo "<p>Query: <span id=\"query\">$(escape "$QUERY_STRING")</span></p>"
echo '<ol id="words">'
for word in "$@"; do
    echo "<li>$(escape "$word")</li>"
done
echo '</ol>'
echo "<p>Folder: $(escape "$(pwd)")</p>"
echo '<p><a href="/cgi-bin/hello.bat?one+two+%3Cthree%3E">Try some words</a> &middot; <a href="/">Home</a></p>'
echo '</body></html>'
