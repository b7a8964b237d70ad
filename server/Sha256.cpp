/*
 * Digests and random tokens both come from OpenSSL and leave through one hex encoder, so N bytes
 * become 2N lowercase digits; a failed digest throws, while failed randomness returns nullopt.
 */
#include "Sha256.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <stdexcept>
#include <vector>

namespace hollowmere {

namespace {

std::string Hex(const unsigned char* bytes, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

}  // namespace

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 is not available");
  return Hex(digest, length);
}

std::optional<std::string> RandomHex(std::size_t bytes) {
  // RAND_bytes takes its count as an int, so a larger size is refused before the cast could change
  // it.
  if (bytes > INT_MAX) return std::nullopt;
  std::vector<unsigned char> buffer(bytes);
  if (RAND_bytes(buffer.data(), static_cast<int>(bytes)) != 1) return std::nullopt;
  return Hex(buffer.data(), bytes);
}

}  // namespace hollowmere
