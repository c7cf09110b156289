#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sodium.h>

#include <array>
#include <chrono>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "base/mutex.h"

// What the updater tests need of the outside world, made in the test: a
// throwaway minisign key pair that signs packages, and a feed server on
// 127.0.0.1 speaking TLS with a certificate of its own.
namespace tavio::app::updater::testing {

// Locking: a FileServer's files are protected by its mutex_.

inline std::string to_base64(std::string_view bytes) {
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

template <std::size_t N>
std::string_view as_bytes(const std::array<unsigned char, N>& data) {
  return {reinterpret_cast<const char*>(data.data()), N};
}

class MinisignKey {
 public:
  MinisignKey() {
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_.data(), secret_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // Another key pair under this one's key id.
  MinisignKey with_key_id_of(const MinisignKey& other) const {
    MinisignKey copy = *this;
    copy.key_id_ = other.key_id_;
    return copy;
  }

  // The setting: Base64 of the public key file's two lines.
  std::string pubkey() const {
    std::string text = "untrusted comment: minisign public key\n";
    text += to_base64("Ed" + std::string(as_bytes(key_id_)) + std::string(as_bytes(public_))) + "\n";
    return to_base64(text);
  }

  // minisign's own trusted comment with the version the release binds its package to.
  static std::string release_comment(std::string_view version) {
    return "timestamp:1700000000\tfile:tavio\tversion:" + std::string(version);
  }

  struct SignOptions {
    bool prehashed = true;
    std::string trusted_comment;
    // Signed before being replaced with this text.
    std::optional<std::string> shown_comment{};
  };

  // The feed's form: Base64 of the signature file's four lines.
  std::string sign(std::string_view content, const SignOptions& options) const {
    std::string message(content);
    if (options.prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const unsigned char*>(content.data()),
                         content.size(), nullptr, 0);
      message = as_bytes(digest);
    }
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    sign_detached(signature, message);
    std::array<unsigned char, crypto_sign_BYTES> global{};
    sign_detached(global, std::string(as_bytes(signature)) + options.trusted_comment);

    std::string text = "untrusted comment: signature from a test key\n";
    text += to_base64((options.prehashed ? "ED" : "Ed") + std::string(as_bytes(key_id_)) +
                      std::string(as_bytes(signature))) +
            "\n";
    text += "trusted comment: " + options.shown_comment.value_or(options.trusted_comment) + "\n";
    text += to_base64(as_bytes(global)) + "\n";
    return to_base64(text);
  }
  // A release's signature: `content` as the package of `version`.
  std::string sign(std::string_view content, std::string_view version) const {
    return sign(content, SignOptions{.trusted_comment = release_comment(version)});
  }

 private:
  void sign_detached(std::array<unsigned char, crypto_sign_BYTES>& out, std::string_view message) const {
    crypto_sign_detached(out.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_.data());
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_{};
  std::array<unsigned char, 8> key_id_{};
};

// A self-signed certificate for 127.0.0.1 and its key.
class TestCertificate {
 public:
  TestCertificate() : key_(EVP_EC_gen("P-256")), certificate_(X509_new()) {
    X509_set_version(certificate_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate_), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate_), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate_), 3600);
    X509_set_pubkey(certificate_, key_);
    X509_NAME* name = X509_get_subject_name(certificate_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate_, name);
    add_extension(NID_basic_constraints, "critical,CA:TRUE");
    add_extension(NID_subject_alt_name, "IP:127.0.0.1");
    EXPECT_GT(X509_sign(certificate_, key_, EVP_sha256()), 0);
  }
  ~TestCertificate() {
    X509_free(certificate_);
    EVP_PKEY_free(key_);
  }
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  X509* certificate() const { return certificate_; }
  EVP_PKEY* key() const { return key_; }

  std::string pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate_);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
  }

 private:
  void add_extension(int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate_, certificate_, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    ASSERT_NE(extension, nullptr);
    X509_add_ext(certificate_, extension, -1);
    X509_EXTENSION_free(extension);
  }

  EVP_PKEY* key_;
  X509* certificate_;
};

// Serves fixed bodies or redirects by path on 127.0.0.1 (404 for any other
// path), over TLS or plain HTTP, and counts the requests.
class FileServer {
 public:
  // TLS with the given certificate.
  explicit FileServer(const TestCertificate& certificate)
      : server_(std::make_unique<httplib::SSLServer>(certificate.certificate(), certificate.key())), scheme_("https") {
    start();
  }
  // Plain HTTP, on another loopback address if given (127.0.0.2 is another host).
  explicit FileServer(std::string host = "127.0.0.1")
      : server_(std::make_unique<httplib::Server>()), scheme_("http"), host_(std::move(host)) {
    start();
  }
  ~FileServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }
  FileServer(const FileServer&) = delete;
  FileServer& operator=(const FileServer&) = delete;

  std::string url(std::string_view path) const {
    return scheme_ + "://" + host_ + ":" + std::to_string(port_) + std::string(path);
  }
  void serve(const std::string& path, std::string body) {
    MutexLock lock(mutex_);
    files_[path] = std::move(body);
  }
  // A 302 answer to `location`.
  void redirect(const std::string& path, std::string location) {
    MutexLock lock(mutex_);
    redirects_[path] = std::move(location);
  }
  int requests() const { return requests_.load(); }

 private:
  void start() {
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests_;
      MutexLock lock(mutex_);
      if (auto redirect = redirects_.find(request.path); redirect != redirects_.end()) {
        response.set_redirect(redirect->second, 302);
        return;
      }
      auto file = files_.find(request.path);
      if (file == files_.end()) {
        response.status = 404;
        return;
      }
      response.set_content(file->second, "application/octet-stream");
    });
    port_ = server_->bind_to_any_port(host_);
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() before the loop runs would not end it.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(server_->is_running());
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::string host_ = "127.0.0.1";
  int port_ = 0;
  std::thread thread_;
  Mutex mutex_;
  std::map<std::string, std::string> files_ GUARDED_BY(mutex_);
  std::map<std::string, std::string> redirects_ GUARDED_BY(mutex_);
  std::atomic<int> requests_{0};
};

}  // namespace tavio::app::updater::testing
