#include "sys/ecdsa.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// A signature made with python3-cryptography over Data by the key of Signer.
const std::string Signer = FromHex(
    "04700147d785c7dfad1e6d2a2aa71ec7335777464e2b3c9cdf27a0da883e07adb8343b44fb7581e311e76e9ad303e2f8a7282237470829"
    "389df27f50c39d39c9ca");
const std::string Stranger = FromHex(
    "04463991eb2949ba538490f85cb5337249d22935de611d475e2468707b571319850b63f8fe555f8c3f7fdd3cead251dac9ff07bd2ccd96"
    "f8522b004b216228ad06");
const std::string Data = "# Korvale Server for Windows x64\nversion 2.4.1\n";
const std::string Signature = FromHex(
    "3bca89d9d568e4dcc5535798a56347b19600bc73cd571cf66a80a2ace58aa51387404250918e4282623ca142e299a3a7b1c982c1b3cc6b"
    "662c5ed579799bc476");

}  // namespace

TEST(VerifyP256Signature, AcceptsOnlyTheSignedBytesUnderTheSignersKey) {
  EXPECT_TRUE(VerifyP256Signature(Signer, Data, Signature));

  std::string tampered = Data;
  tampered[tampered.size() - 2] = '2';
  EXPECT_FALSE(VerifyP256Signature(Signer, tampered, Signature));
  EXPECT_FALSE(VerifyP256Signature(Signer, Data + "\n", Signature));
  EXPECT_FALSE(VerifyP256Signature(Stranger, Data, Signature));

  std::string flipped = Signature;
  flipped[40] = static_cast<char>(flipped[40] ^ 0x01);
  EXPECT_FALSE(VerifyP256Signature(Signer, Data, flipped));
  // s and r swapped: the same bytes in the other order.
  EXPECT_FALSE(VerifyP256Signature(Signer, Data, Signature.substr(32) + Signature.substr(0, 32)));
}

TEST(VerifyP256Signature, RefusesKeysAndSignaturesOfTheWrongShape) {
  EXPECT_FALSE(VerifyP256Signature(Signer.substr(1), Data, Signature));  // no leading 04
  std::string compressed = Signer.substr(0, 33);
  compressed[0] = '\x02';
  EXPECT_FALSE(VerifyP256Signature(compressed, Data, Signature));
  std::string otherForm = Signer;
  otherForm[0] = '\x05';
  EXPECT_FALSE(VerifyP256Signature(otherForm, Data, Signature));
  std::string offCurve = Signer;
  offCurve[64] = static_cast<char>(offCurve[64] ^ 0x01);
  EXPECT_FALSE(VerifyP256Signature(offCurve, Data, Signature));
  EXPECT_FALSE(VerifyP256Signature(Signer, Data, Signature.substr(0, 63)));
  EXPECT_FALSE(VerifyP256Signature(Signer, Data, Signature + '\0'));
  EXPECT_FALSE(VerifyP256Signature(Signer, Data, std::string(64, '\0')));
}
