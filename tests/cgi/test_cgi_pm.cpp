// A real CGI.pm script, written by nobody here, reads the environment and the
// body the server gives it: a form by GET and by POST, and a file upload.

#include "support/cgi_fixture.h"

namespace {

// Names are sorted because CGI.pm gives them in the order they arrive, and multi_param keeps
// repeated values, so n=1&n=2 prints as n=1,2. The upload field is left out of the loop and gets
// its own line. Undefining $/ reads the file in one piece, and unpack's %32C* adds up its bytes
// modulo 2^32.
constexpr const char* kFormScript = R"(use strict;
use warnings;
use CGI;
my $q = CGI->new;
print $q->header(-type => 'text/plain', -charset => 'utf-8');
print "method=", $q->request_method, "\n";
for my $name (sort $q->param) {
    next if $name eq 'upload';
    print "$name=", join(',', $q->multi_param($name)), "\n";
}
if (my $fh = $q->upload('upload')) {
    binmode $fh;
    local $/;
    my $data = <$fh>;
    my $name = $q->param('upload');
    my $info = $q->uploadInfo($name);
    print "upload=$name type=", $info->{'Content-Type'},
        " bytes=", length($data), " sum=", unpack('%32C*', $data), "\n";
}
)";

class CgiPm : public CgiFixture {
protected:
    void SetUp() override
    {
        CgiFixture::SetUp();
        WriteProgram("cgi-bin/form.pl", kFormScript);
    }

    std::string Expected(const std::string& lines) const
    {
        return StatusHead("200 OK") + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + lines;
    }
};

} // namespace

TEST_F(CgiPm, FormByGetAndByPost)
{
    // The script never decodes the UTF-8, so %C3%BC must come back as the same two bytes. The
    // escaped & and = in note must not split the field.
    std::string fields = "name=J%C3%BCrg+Smith&n=1&n=2&note=a%26b%3Dc";
    std::string lines = "n=1,2\nname=J\xC3\xBCrg Smith\nnote=a&b=c\n";
    EXPECT_EQ(Get("/cgi-bin/form.pl?" + fields), Expected("method=GET\n" + lines));
    std::string post = "POST /cgi-bin/form.pl HTTP/1.0\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\n"
                       "Content-Length: "
        + std::to_string(fields.size()) + "\r\n\r\n" + fields;
    EXPECT_EQ(Ask(post).strAnswer, Expected("method=POST\n" + lines));
}

TEST_F(CgiPm, MultipartUpload)
{
    std::string file;
    unsigned sum = 0;
    // 31 is odd, so every 256 bytes in a row hold each value once, NUL, CR and LF included.
    // Neighbouring bytes are never equal, so the "--" that begins a boundary cannot occur in the
    // file.
    for (int i = 0; i < 70000; ++i) {
        char c = static_cast<char>((i * 31) & 0xFF);
        file += c;
        // Plain char may be signed, and bytes from 0x80 up would then lower the sum. At most 70000
        // * 255 = 17850000 is reached, so the script's 32-bit sum does not wrap either.
        sum += static_cast<unsigned char>(c);
    }
    std::string boundary = "----ostrelinBoundary7d";
    // clang-format off
    std::string body = "--" + boundary + "\r\n"
        "Content-Disposition: form-data; name=\"title\"\r\n\r\n"
        "holiday\r\n"
        "--" + boundary + "\r\n"
        "Content-Disposition: form-data; name=\"upload\"; filename=\"pic.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n"
        + file + "\r\n"
        "--" + boundary + "--\r\n";
    std::string request = "POST /cgi-bin/form.pl HTTP/1.0\r\n"
                          "Content-Type: multipart/form-data; boundary="
        + boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // clang-format on
    EXPECT_EQ(Ask(request).strAnswer,
        Expected("method=POST\ntitle=holiday\nupload=pic.bin type=application/octet-stream bytes=70000 sum="
            + std::to_string(sum) + "\n"));
}
