// Makes the test machine trust a certificate authority: adds the DER certificate in the file
// named by the first argument to the local machine's Root store. Exit code 0 when it is there.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

struct StoreCloser {
  using pointer = HCERTSTORE;
  void operator()(HCERTSTORE store) const noexcept { CertCloseStore(store, 0); }
};

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    std::fputs("usage: trustroot CERTIFICATE.der\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  const std::string der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (der.empty()) {
    std::fputs("trustroot: cannot read the certificate\n", stderr);
    return 1;
  }
  const std::unique_ptr<void, StoreCloser> store(
      CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root"));
  if (!store) {
    std::fprintf(stderr, "trustroot: cannot open the Root store (%lu)\n", GetLastError());
    return 1;
  }
  if (!CertAddEncodedCertificateToStore(store.get(), X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    std::fprintf(stderr, "trustroot: cannot add the certificate (%lu)\n", GetLastError());
    return 1;
  }
  return 0;
}
