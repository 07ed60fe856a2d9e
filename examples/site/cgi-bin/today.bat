# A one-line program for the include page: its body is included as it stands.
printf 'Content-type: text/plain\r\n\r\n'
date '+%A, %d %B %Y'
