/*
 * Creates and renews a local certificate authority and the server certificate it signs, kept as
 * PEM files in one folder. ensure() locks the folder, loads what is there, replaces the authority
 * if it is unusable, then replaces the server certificate if that is unusable or the authority has
 * just changed. Unreadable or mismatched files lead to new ones, while failures to lock, sign or
 * write end in an exception. Each key is written before its certificate, so a run cut short
 * between the two leaves a mismatched pair that the next run detects and replaces.
 */
#include "tls_material.h"

#include "secure_random.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace snapvane::devservice {

namespace fs = std::filesystem;

namespace {

// These deleters let unique_ptr release the OpenSSL objects even when fail() throws halfway
// through.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("TLS material: " + what);
}

constexpr long day = 24L * 60 * 60;
// The authority is replaced once no more than serverLifetime remains, so after about 3650 - 397 =
// 3253 days.
constexpr long caLifetime = 3650 * day;
// Browsers refuse server certificates that live longer than 398 days.
constexpr long serverLifetime = 397 * day;
// A server certificate is replaced at the first ensure() call with 30 days or less remaining,
// about 367 days after issue.
constexpr long renewBefore = 30 * day;

Key newKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        fail("key generation failed");
    return key;
}

// OpenSSL parses value in its configuration syntax. "hash" is computed from the certificate's
// public key and "keyid:always" copies the issuer's key identifier, so both must be set before the
// call.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext || X509_add_ext(cert, ext, -1) != 1)
        fail("cannot add extension " + std::string(value));
    // X509_add_ext() stored a copy, so this one is still ours to free.
    X509_EXTENSION_free(ext);
}

// With a null issuer and issuerKey the certificate signs itself and becomes the authority;
// otherwise it is a server certificate signed by the issuer.
Cert newCert(EVP_PKEY* subjectKey, const char* commonName, X509* issuer, EVP_PKEY* issuerKey,
             long lifetime) {
    Cert cert(X509_new());
    // The version field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert.get(), 2);
    // A random serial keeps certificates distinct without a stored counter. Its 16 bytes are bits
    // 0 to 127.
    const std::string serial = SecureRandom::bytes(16);
    BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(serial.data()),
                           static_cast<int>(serial.size()), nullptr);
    BN_clear_bit(bn, 127); // keep the serial positive
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting a day in the past tolerates clients whose clocks run behind. It also counts towards
    // the total: 1 + 397 days is exactly the 398-day limit for server certificates.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -day);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), lifetime);
    X509_set_pubkey(cert.get(), subjectKey);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Snapvane dev service"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed certificate copies its own subject as issuer, so the name entries above must
    // come first.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    addExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (issuer) {
        addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        addExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // The signature covers every field and extension, so nothing may be changed after this.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : subjectKey, EVP_sha256()) <= 0)
        fail("signing failed");
    return cert;
}

// Writes through a temporary file in the same folder and renames it into place.
void writeAtomically(const fs::path& target, const std::string& content, mode_t mode) {
    // The random suffix keeps writers apart, and staying in the target's folder keeps the rename
    // within one file system.
    const fs::path temp = target.string() + ".tmp-" + SecureRandom::hex(6);
    // O_EXCL refuses an existing name. Passing mode here means a key file never starts out more
    // open than intended; fchmod() then restores bits the umask removed.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        fail("cannot create " + temp.string());
    ::fchmod(fd, mode);
    std::size_t done = 0;
    while (done < content.size()) {
        // write() may accept only part of the data, so the loop continues from the count already
        // done.
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            fail("cannot write " + temp.string());
        }
        done += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        fail("cannot rename into " + target.string());
    }
}

std::string certPem(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // data points into the BIO's own buffer, so the text is copied out before the BIO is freed.
    return std::string(data, static_cast<std::size_t>(size));
}

std::string keyPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    std::string out(data, static_cast<std::size_t>(size));
    // Wipes the BIO's copy of the private key; the returned string still holds it.
    OPENSSL_cleanse(data, static_cast<std::size_t>(size));
    return out;
}

// Returns null both for a file that cannot be opened and for one that does not parse. Only the
// first certificate is read, which in the server's chain file is the server's own.
Cert readCert(const fs::path& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return nullptr;
    Cert cert(PEM_read_X509(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    return cert;
}

Key readKey(const fs::path& file) {
    FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return nullptr;
    Key key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
    std::fclose(f);
    return key;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool validFor(X509* cert, long seconds) {
    std::time_t later = std::time(nullptr) + seconds;
    // X509_cmp_time() returns 0 for a time it cannot parse, which counts as expired here.
    return X509_cmp_time(X509_get0_notAfter(cert), &later) > 0;
}

class DirLock {
  public:
    explicit DirLock(const fs::path& file) {
        // Each lock opens the file anew, so flock() also serialises threads of one process. The
        // call waits for the current holder, and the system drops the lock if that process dies.
        fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
            fail("cannot lock " + file.string());
    }
    ~DirLock() {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    DirLock(const DirLock&) = delete;
    DirLock& operator=(const DirLock&) = delete;

  private:
    int fd_ = -1;
};

} // namespace

TlsMaterial TlsMaterial::ensure(const fs::path& dir) {
    // The folder must exist before the lock file inside it can be opened.
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    DirLock lock(dir / ".lock");

    // Filled by position, so the order must match the member declarations in TlsMaterial.
    TlsMaterial m{dir / "ca.pem", dir / "server.pem", dir / "server-key.pem"};
    const fs::path caKeyFile = dir / "ca-key.pem";

    Cert ca = readCert(m.caCertFile);
    Key caKey = readKey(caKeyFile);
    bool newCa = false;
    // Requiring serverLifetime of remaining validity keeps a newly issued server certificate from
    // outliving its authority.
    if (!ca || !caKey || X509_check_private_key(ca.get(), caKey.get()) != 1 ||
        !validFor(ca.get(), serverLifetime)) {
        caKey = newKey();
        ca = newCert(caKey.get(), "Snapvane dev service local CA", nullptr, nullptr, caLifetime);
        writeAtomically(caKeyFile, keyPem(caKey.get()), 0600);
        writeAtomically(m.caCertFile, certPem(ca.get()), 0644);
        newCa = true;
    }

    Cert server = readCert(m.serverCertFile);
    Key serverKey = readKey(m.serverKeyFile);
    // A matching key pair is not enough: the signature must also come from the current authority's
    // key.
    const bool serverOk = !newCa && server && serverKey &&
                          X509_check_private_key(server.get(), serverKey.get()) == 1 &&
                          X509_verify(server.get(), caKey.get()) == 1 &&
                          validFor(server.get(), renewBefore);
    if (!serverOk) {
        serverKey = newKey();
        server = newCert(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), serverLifetime);
        writeAtomically(m.serverKeyFile, keyPem(serverKey.get()), 0600);
    }
    // The CA goes out with the certificate: Windows' Schannel (wine's too) builds the chain only
    // from the system's store and what the server sends, never from a CA the client adds itself.
    const std::string chain = certPem(server.get()) + certPem(ca.get());
    // Even a good certificate is rewritten when the file differs from the expected chain, for
    // example when it lacks the authority.
    if (!serverOk || readText(m.serverCertFile) != chain)
        writeAtomically(m.serverCertFile, chain, 0644);
    return m;
}

} // namespace snapvane::devservice
