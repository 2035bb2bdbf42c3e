/*
 * Holds named secrets in a map and writes the whole map as one sealed file on each change. Open
 * prepares libsodium, loads or makes the key, then loads the secrets; the order matters because
 * decryption needs the key. Reads are answered from the map alone, while Store and Delete change
 * the map first and then call Save. A key or credential file with unusable contents is renamed
 * aside, and the store carries on with a new key or an empty map.
 */
#include "platform/store/FileCredentialStore.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "core/Log.hpp"
#include "platform/store/PrivateFile.hpp"

namespace orv {

namespace fs = std::filesystem;

// Layout of credentials.key:  "ORVK1\n" | key (32 bytes)
// Layout of credentials.bin:  "ORVC1\n" | nonce (24 bytes) | XChaCha20-Poly1305 ciphertext
//   with the 6-byte magic as associated data. The plaintext is a sequence of entries, each
//   u32 name length | name | u32 secret length | secret, lengths little-endian.
namespace {
constexpr std::string_view kKeyMagic = "ORVK1\n";
constexpr std::string_view kFileMagic = "ORVC1\n";
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// Applied on reading and in Save alike, so a file that was saved is never too large to load.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// A plain memset before the clear could be optimised away; sodium_memzero is not. It covers the
// current size only, so call this before shortening the string.
void Wipe(std::string& s) {
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

// Lowest byte first: 300 is written as 2c 01 00 00. A length beyond 32 bits would lose its top,
// but Save refuses files far smaller than that.
void PutU32(std::string& out, std::size_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool GetU32(std::string_view& in, std::uint32_t& v) {
    if (in.size() < 4) return false;
    v = 0;
    // The step through unsigned char keeps a byte such as 0xff from being sign-extended over the
    // higher bits.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(in[i])) << (8 * i);
    in.remove_prefix(4);
    return true;
}

// The length is checked against what is left before anything is copied, so a corrupt one cannot
// read past the end. A failure may already have consumed the length, so callers must stop at the
// first false.
bool GetBytes(std::string_view& in, std::string& out) {
    std::uint32_t n = 0;
    if (!GetU32(in, n) || n > in.size()) return false;
    out.assign(in.data(), n);
    in.remove_prefix(n);
    return true;
}

/// Warns about and narrows a file that others may read (copied in with the wrong mode).
void KeepPrivate(const fs::path& path, Log& log) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is left alone, and a missing file is passed
    // over silently. The mask covers all group and other bits: 0640 is narrowed, 0600 is not.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        log.Warning("[CredentialStore] " + path.string() + " was readable by others; made it 0600");
        ::chmod(path.c_str(), 0600);
    }
}
}  // namespace

FileCredentialStore::FileCredentialStore(fs::path dir, Log& log)
    : path_(dir / std::string(kFileName)), keyPath_(dir / std::string(kKeyFileName)), log_(log) {}

// Freeing a string does not clear its memory, so the key and the secrets are wiped first.
FileCredentialStore::~FileCredentialStore() {
    Wipe(key_);
    for (auto& [name, secret] : secrets_) Wipe(secret);
}

std::unique_ptr<FileCredentialStore> FileCredentialStore::Open(const fs::path& dataDir, Log& log) {
    // A positive result means libsodium was already initialised, which is fine; only a negative
    // one is a failure.
    if (sodium_init() < 0) {
        log.Error("[CredentialStore] libsodium failed to initialise");
        return nullptr;
    }
    std::unique_ptr<FileCredentialStore> store(new FileCredentialStore(dataDir, log));
    if (!store->LoadKey()) return nullptr;
    // Gives no result to check: without its old credentials the store still works, but without a
    // key it cannot.
    store->LoadSecrets();
    return store;
}

// On true, key_ holds a key that is also on disk. A missing file, or one set aside, leads to a new
// key. A read failure does not, because the existing key may still be good and replacing it would
// make the credentials unreadable.
bool FileCredentialStore::LoadKey() {
    KeepPrivate(keyPath_, log_);
    std::string bytes, error;
    switch (ReadSmallFile(keyPath_, 1024, bytes, error)) {
        case ReadStatus::Ok:
            // The size must match exactly: 6 bytes of magic and 32 of key, 38 in all.
            if (bytes.size() == kKeyMagic.size() + kKeyBytes && bytes.starts_with(kKeyMagic)) {
                key_ = bytes.substr(kKeyMagic.size());
                Wipe(bytes);
                return true;
            }
            Wipe(bytes);
            error = "not a key file";
            [[fallthrough]];
        case ReadStatus::TooLarge: {
            std::string moveError;
            fs::path aside = SetAsideFile(keyPath_, {}, moveError);
            // If the bad file cannot be moved, stop here, since writing the new key would
            // overwrite it.
            if (aside.empty()) {
                log_.Error("[CredentialStore] " + keyPath_.string() + " is unusable (" + error +
                           ") and could not be moved aside: " + moveError);
                return false;
            }
            log_.Warning("[CredentialStore] " + keyPath_.string() + " is unusable (" + error +
                         "); moved it to " + aside.filename().string());
            break;
        }
        case ReadStatus::Missing:
            break;
        case ReadStatus::Failed:
            log_.Error("[CredentialStore] " + error);
            return false;
    }
    // A new key; what was sealed with an old one can no longer be read.
    key_.assign(kKeyBytes, '\0');
    crypto_aead_xchacha20poly1305_ietf_keygen(reinterpret_cast<unsigned char*>(key_.data()));
    std::string file(kKeyMagic);
    file += key_;
    // The key must reach the disk before it seals anything, or credentials saved in this run could
    // not be opened in the next.
    const bool written = WritePrivateFileAtomically(keyPath_, file, error);
    Wipe(file);
    if (!written) {
        log_.Error("[CredentialStore] " + error);
        Wipe(key_);
        return false;
    }
    return true;
}

// Fills secrets_ only when the whole file decrypts and parses; in all other cases the map stays
// empty. A missing file is the normal first run and logs nothing.
void FileCredentialStore::LoadSecrets() {
    KeepPrivate(path_, log_);
    std::string bytes, error;
    const ReadStatus status = ReadSmallFile(path_, kMaxFileBytes, bytes, error);
    if (status == ReadStatus::Missing) return;
    if (status == ReadStatus::Ok) {
        const std::size_t header = kFileMagic.size() + kNonceBytes;
        // The smallest valid file has 6 + 24 + 16 = 46 bytes and holds no entries. The check also
        // keeps the subtraction below from wrapping around.
        if (bytes.size() >= header + kTagBytes && bytes.starts_with(kFileMagic)) {
            std::string plain(bytes.size() - header - kTagBytes, '\0');
            unsigned long long plainSize = 0;
            const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
            const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
                reinterpret_cast<unsigned char*>(plain.data()), &plainSize, nullptr, in + header,
                bytes.size() - header, in, kFileMagic.size(), in + kFileMagic.size(),
                reinterpret_cast<const unsigned char*>(key_.data()));
            // Decryption fails when the key is wrong or when the magic, nonce or ciphertext has
            // changed, since the tag covers them all.
            if (rc == 0) {
                std::string_view rest(plain.data(), plainSize);
                std::map<std::string, std::string, std::less<>> loaded;
                bool ok = true;
                // Entries go into a local map, so one cut short discards the whole file instead of
                // loading half of it. If a name appears twice, the later entry wins.
                while (ok && !rest.empty()) {
                    std::string name, secret;
                    ok = GetBytes(rest, name) && GetBytes(rest, secret);
                    if (ok) loaded.insert_or_assign(std::move(name), std::move(secret));
                    Wipe(secret);
                }
                Wipe(plain);
                if (ok) {
                    secrets_ = std::move(loaded);
                    return;
                }
                for (auto& [name, secret] : loaded) Wipe(secret);
                error = "malformed contents";
            } else {
                Wipe(plain);
                error = "cannot be decrypted with " + keyPath_.filename().string();
            }
        } else {
            error = "not a credential file";
        }
    }
    // A failed read says nothing about the contents, so the file is not set aside as damaged.
    if (status == ReadStatus::Failed) {
        log_.Error("[CredentialStore] " + error);
        return;
    }
    std::string moveError;
    fs::path aside = SetAsideFile(path_, {}, moveError);
    log_.Warning("[CredentialStore] " + path_.string() + " is unusable (" + error + "); " +
                 (aside.empty() ? "could not move it aside: " + moveError
                                : "moved it to " + aside.filename().string()) +
                 "; starting with no stored credentials");
}

// Seals the whole map, not just the changed entry. One entry "ab" with secret "xyz" takes 4 + 2 +
// 4 + 3 = 13 bytes of plaintext, and so a file of 30 + 13 + 16 = 59 bytes.
bool FileCredentialStore::Save() {
    std::string plain;
    for (const auto& [name, secret] : secrets_) {
        PutU32(plain, name.size());
        plain += name;
        PutU32(plain, secret.size());
        plain += secret;
    }
    std::string file(kFileMagic);
    file.resize(kFileMagic.size() + kNonceBytes + plain.size() + kTagBytes);
    auto* out = reinterpret_cast<unsigned char*>(file.data());
    // Each save needs a new nonce, because repeating one under the same key breaks the cipher's
    // protection. At 24 bytes, random choice makes a repeat negligible.
    randombytes_buf(out + kFileMagic.size(), kNonceBytes);
    unsigned long long sealedSize = 0;
    // Writes the ciphertext and tag straight into `file` behind the nonce. The magic at the start
    // is the associated data and must be passed the same way in LoadSecrets.
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        out + kFileMagic.size() + kNonceBytes, &sealedSize,
        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out, kFileMagic.size(),
        nullptr, out + kFileMagic.size(), reinterpret_cast<const unsigned char*>(key_.data()));
    Wipe(plain);
    std::string error;
    // The size is tested first, so an empty `error` below means the write was never tried.
    if (file.size() > kMaxFileBytes || !WritePrivateFileAtomically(path_, file, error)) {
        log_.Error("[CredentialStore] cannot save credentials: " +
                   (error.empty() ? std::string("too large") : error));
        return false;
    }
    return true;
}

// The map is changed first because Save writes from it; if Save fails, the change is undone. True
// therefore means that the secret is on disk.
bool FileCredentialStore::Store(std::string_view name, std::string_view secret) {
    auto it = secrets_.find(name);
    std::string previous;
    const bool had = it != secrets_.end();
    if (had) {
        previous = std::move(it->second);
        it->second.assign(secret);
    } else {
        secrets_.emplace(std::string(name), std::string(secret));
    }
    if (Save()) {
        Wipe(previous);
        return true;
    }
    // Keep memory in step with the file that is still on disk.
    if (had) {
        Wipe(secrets_.find(name)->second);
        secrets_.find(name)->second = std::move(previous);
    } else {
        auto added = secrets_.find(name);
        Wipe(added->second);
        secrets_.erase(added);
    }
    return false;
}

// `found` tells a stored empty secret from a name that is not there, as both return an empty
// string.
std::string FileCredentialStore::Read(std::string_view name, bool* found) const {
    auto it = secrets_.find(name);
    if (found) *found = it != secrets_.end();
    return it == secrets_.end() ? std::string() : it->second;
}

void FileCredentialStore::Delete(std::string_view name) {
    auto it = secrets_.find(name);
    // An unknown name ends here, which spares a rewrite of the file.
    if (it == secrets_.end()) return;
    Wipe(it->second);
    secrets_.erase(it);
    Save();
}

}  // namespace orv
