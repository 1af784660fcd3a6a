#include "core/foundation/Settings.h"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "core/foundation/TEncryptor.h"
#include "core/foundation/SettingKeys.h"
#include "core/foundation/FoundationServices.h"

namespace VO50 {

namespace {

// Keys are held as std::string so that concurrent lookups never touch a
// shared str handle's cursor; the byte order is the str order.
struct Store {
    std::shared_mutex lock;
    std::map<std::string, str> values;
};

// Built on first use, so that static constructors of other files may read
// settings safely.
Store& TheStore() {
    static Store store;
    return store;
}

std::string KeyOf(const str& key) {
    return std::string(key.CStr());
}

// The stored value, created empty when absent. Caller holds the write lock.
const str& ValueOrCreate(Store& store, const char* key) {
    return store.values[key];
}

// Whether the cheat code, run through the engine cipher under the key,
// gives this machine's identifier. The cipher comes later; until then no
// code matches.
// A cheat code is the computer identifier enciphered under the encryption
// key; the cipher reads settings itself, so this runs outside the store lock.
bool CheatCodeMatches(const str& cheatCode, const str& encryptionKey, const str& computerId) {
    TEncryptor cipher;
    cipher.SetKey(encryptionKey);
    const str plain = cipher.DecryptString(cheatCode);
    return plain.IsNotEmpty() && plain.Equals(computerId);
}

// Creates the three keys when absent and copies them out; the caller holds
// the store lock.
void ReadDeveloperKeysLocked(Store& store, str* code, str* key, str* id) {
    *code = ValueOrCreate(store, SettingKeys::kCheatCode);
    *key = ValueOrCreate(store, SettingKeys::kEncryptionKey);
    *id = ValueOrCreate(store, SettingKeys::kComputerId);
}

bool ReevaluatesDeveloperMode(const std::string& key) {
    return key == SettingKeys::kEncryptionKey || key == SettingKeys::kCheatCode ||
           key == SettingKeys::kComputerId;
}

}  // namespace

str GetSetting(const str& key, const str& def) {
    Store& store = TheStore();
    std::shared_lock hold(store.lock);
    auto it = store.values.find(KeyOf(key));
    return it != store.values.end() ? it->second : def;
}

void SetSetting(const str& key, const str& value) {
    Store& store = TheStore();
    const std::string k = KeyOf(key);
    {
        std::unique_lock hold(store.lock);
        store.values[k] = value;
    }
    if (ReevaluatesDeveloperMode(k)) EvaluateDeveloperMode();
    // Outside the lock: the hook may write settings of its own.
    if (TFoundationServices* services = FoundationServices()) services->OnSettingChanged(key, value);
}

bool IsSettingTrue(const str& key) {
    return GetSetting(key, str()).ToInt() != 0;
}

void EvaluateDeveloperMode() {
    Store& store = TheStore();
    str code, key, id;
    {
        std::unique_lock hold(store.lock);
        ReadDeveloperKeysLocked(store, &code, &key, &id);
    }
    const bool on = code.IsNotEmpty() && key.IsNotEmpty() && CheatCodeMatches(code, key, id);
    std::unique_lock hold(store.lock);
    store.values[SettingKeys::kCheatMode] = on ? "1" : "0";
}

void ClearSettings() {
    Store& store = TheStore();
    std::map<std::string, str> old;
    {
        std::unique_lock hold(store.lock);
        old.swap(store.values);
    }
}

}  // namespace VO50
