#include "rules/manifest_signature.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string Encoded = "O8qJ2dVo5NzFU1eYpWNHsZYAvHPNVxz2aoCirOWKpROHQEJQkY5CgmI8oULimaOnscmCwbPMa2YsXtV5eZvEdg==";
const std::string Decoded(  // with a NUL byte inside
    "\x3b\xca\x89\xd9\xd5\x68\xe4\xdc\xc5\x53\x57\x98\xa5\x63\x47\xb1\x96\x00\xbc\x73\xcd\x57\x1c\xf6\x6a\x80\xa2\xac"
    "\xe5\x8a\xa5\x13\x87\x40\x42\x50\x91\x8e\x42\x82\x62\x3c\xa1\x42\xe2\x99\xa3\xa7\xb1\xc9\x82\xc1\xb3\xcc\x6b\x66"
    "\x2c\x5e\xd5\x79\x79\x9b\xc4\x76",
    64);
const std::string Line = "# signature: " + Encoded;
const std::string Body = "# release\nversion 1.0.0\n";

}  // namespace

TEST(ReadManifestSignature, FindsTheLastLineAndWhatItCovers) {
  const struct {
    const char* what;
    std::string manifest;
    std::size_t signedSize;
  } cases[] = {
      {"line feed", Body + Line + "\n", Body.size()},
      {"carriage return and line feed", "# release\r\nversion 1.0.0\r\n" + Line + "\r\n", Body.size() + 2},
      {"end of the file", Body + Line, Body.size()},
      {"the signature line alone", Line + "\n", 0},
      {"an earlier signature line is only a comment", Line + "\n" + Body + Line + "\n", Line.size() + 1 + Body.size()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ManifestSignature read = ReadManifestSignature(c.manifest);
    EXPECT_EQ(read.signature, Decoded);
    EXPECT_EQ(read.signedSize, c.signedSize);
  }
}

TEST(ReadManifestSignature, DecodesOnlyTheCanonicalBase64OfSixtyFourBytes) {
  const std::string zeros(64, '\0');
  const std::string ones(64, '\xff');
  EXPECT_EQ(ReadManifestSignature("# signature: " + std::string(86, 'A') + "==").signature, zeros);
  EXPECT_EQ(ReadManifestSignature("# signature: " + std::string(85, '/') + "w==").signature, ones);
  // The same bytes with a padding bit set decode, by a lenient decoder, to the same signature.
  EXPECT_EQ(ReadManifestSignature("# signature: " + std::string(85, 'A') + "B==").signature, "");
  EXPECT_EQ(ReadManifestSignature("# signature: " + std::string(85, '/') + "x==").signature, "");
  EXPECT_EQ(ReadManifestSignature("# signature: " + std::string(85, '/') + "/==").signature, "");
}

TEST(ReadManifestSignature, FindsNothingInAnythingElse) {
  std::string urlSafe = Encoded;
  urlSafe[5] = '-';
  std::string padInside = Encoded;
  padInside[40] = '=';
  const struct {
    const char* what;
    std::string manifest;
  } cases[] = {
      {"empty file", ""},
      {"no signature line", Body},
      {"an error page", "<html><body>Not Found</body></html>"},
      {"a lone carriage return after it", Body + Line + "\r"},
      {"two carriage returns", Body + Line + "\r\r\n"},
      {"a blank after it", Body + Line + " \n"},
      {"a tab after it", Body + Line + "\t"},
      {"one character more", Body + Line + "A\n"},
      {"one character less", Body + Line.substr(0, Line.size() - 1) + "\n"},
      {"a further line", Body + Line + "\n# later\n"},
      {"an empty line after it", Body + Line + "\n\n"},
      {"a blank line after it", Body + Line + "\n \n"},
      {"not at the start of its line", Body + "x" + Line + "\n"},
      {"two blanks after the colon", Body + "# signature:  " + Encoded.substr(1) + "\n"},
      {"a capital S", Body + "# Signature: " + Encoded + "\n"},
      {"no blank after the hash", Body + "#signature: " + Encoded + "\n"},
      {"URL-safe alphabet", Body + "# signature: " + urlSafe + "\n"},
      {"padding inside", Body + "# signature: " + padInside + "\n"},
      {"no padding", Body + "# signature: " + Encoded.substr(0, 86) + "AA\n"},
      {"one padding character", Body + "# signature: " + Encoded.substr(0, 87) + "A\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ManifestSignature read = ReadManifestSignature(c.manifest);
    EXPECT_EQ(read.signature, "");
    EXPECT_EQ(read.signedSize, 0u);
  }
}
