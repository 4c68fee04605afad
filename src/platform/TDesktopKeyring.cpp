/*
 * Implements TSecretStore over the freedesktop Secret Service with libsecret's synchronous calls.
 * OpenDesktopKeyringService first asks the session bus whether the service is running or can be
 * started, and only then opens it, so a desktop without a keyring yields null quickly. Each
 * operation stores or searches by an attribute table built by ToHash. GError and GObject
 * references are owned by small RAII holders, so every return path releases them. A time-out while
 * opening the default collection or searching is reported as Unavailable rather than Failed.
 */
#include "platform/TDesktopKeyring.h"

#include <libsecret/secret.h>

#include <algorithm>

namespace kaminex {
namespace {

// The well-known bus name of the Secret Service, checked on the bus before libsecret is asked to
// open it.
constexpr const char* kSecretsName = "org.freedesktop.secrets";

// Deleter for the GObject-derived pointers held in GPtr: it drops one reference instead of
// deleting.
template <typename T>
struct GFree {
  void operator()(T* p) const { g_object_unref(p); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GFree<T>>;

struct HashFree {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashPtr = std::unique_ptr<GHashTable, HashFree>;

// Owns the GError that a libsecret or GIO call fills in through &error, and frees it when the
// holder goes out of scope.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
  // The message of the recorded error, or a fixed text when the call failed without setting one.
  std::string Text() const { return error ? error->message : "unknown error"; }
  // A time-out is told apart so that callers can answer Unavailable (no keyring responding)
  // instead of Failed.
  bool TimedOut() const {
    return error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
  }
};

// Builds the table that libsecret matches items by. The table owns copies of every key and value
// (g_strdup, later freed by g_free), so it does not depend on the map outliving it.
HashPtr ToHash(const TSecretStore::TAttributes& attributes) {
  GHashTable* t = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  for (const auto& [key, value] : attributes)
    g_hash_table_insert(t, g_strdup(key.c_str()), g_strdup(value.c_str()));
  return HashPtr(t);
}

// The name is owned now, or the bus can start its owner: asked with a short time-out so that
// a session bus that does not answer costs little.
bool ServiceOnBus(GDBusConnection* bus) {
  // Two checks run in turn, told apart by their first letter. NameHasOwner takes the name and
  // answers a boolean; ListActivatableNames takes no argument and answers every name the bus can
  // start. Each call waits at most 1000 ms. A call that fails or times out ends the check with
  // false without trying the next one.
  for (const char* method : {"NameHasOwner", "ListActivatableNames"}) {
    const bool has = method[0] == 'N';
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
        has ? g_variant_new("(s)", kSecretsName) : nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 1000,
        nullptr, nullptr);
    if (!reply) return false;
    bool found = false;
    if (has) {
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      found = owned;
    } else {
      GVariantIter* names = nullptr;
      g_variant_get(reply, "(as)", &names);
      const gchar* name = nullptr;
      while (g_variant_iter_loop(names, "&s", &name))
        found = found || g_strcmp0(name, kSecretsName) == 0;
      g_variant_iter_free(names);
    }
    g_variant_unref(reply);
    if (found) return true;
  }
  return false;
}

class TDesktopKeyring : public TSecretStore {
 public:
  // Takes over the reference returned by secret_service_open_sync. The proxy time-out bounds every
  // later call made through the service.
  explicit TDesktopKeyring(SecretService* service) : service_(service) {
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service), kKeyringTimeoutMs);
  }

  TResult Store(const TAttributes& attributes, const std::string& label, const std::string& secret,
                std::string& error) override {
    // A missing, timed-out or locked default collection ends the call here, with
    // DefaultCollectionOpen's result and error text.
    if (const TResult r = DefaultCollectionOpen(error); r != TResult::Ok) return r;
    SecretValue* value = secret_value_new(secret.c_str(), -1, "text/plain");
    ErrorHolder e;
    // The temporary table from ToHash lives until the end of this full expression, so it stays
    // valid for the whole synchronous call.
    const gboolean ok = secret_service_store_sync(service_.get(), nullptr, ToHash(attributes).get(),
                                                  SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                  nullptr, &e.error);
    secret_value_unref(value);
    if (ok) return TResult::Ok;
    error = e.Text();
    return TResult::Failed;
  }

  // Secrets are loaded by the search itself. The loop runs only while nothing has been decided, so
  // the first unlocked item with a secret gives Ok and the first locked item gives Locked,
  // whichever comes first in the list. An item whose secret is not loaded is skipped, and an empty
  // list gives NotFound.
  TResult Lookup(const TAttributes& attributes, std::string& secret, std::string& error) override {
    GList* items = nullptr;
    if (const TResult r = Search(attributes, true, items, error); r != TResult::Ok) return r;
    TResult result = TResult::NotFound;
    for (GList* l = items; l && result == TResult::NotFound; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item)) {
        result = TResult::Locked;
        continue;
      }
      SecretValue* value = secret_item_get_secret(item);
      if (!value) continue;
      gsize length = 0;
      const gchar* bytes = secret_value_get(value, &length);
      // The secret is copied with its length, so one that holds NUL bytes is kept whole.
      secret.assign(bytes, length);
      secret_value_unref(value);
      result = TResult::Ok;
    }
    // The search hands over the list and one reference per item; both are released here whatever
    // the result.
    g_list_free_full(items, g_object_unref);
    return result;
  }

  // Example: with key "user" and keep {"a"}, an item whose user attribute is "a" stays, while
  // items with "b" or with no user attribute are deleted. Deletion goes on past a failure. The
  // result is Ok only if every item not kept was deleted; otherwise it is Locked or Failed, after
  // whichever of the two happened last.
  TResult RemoveOthers(const TAttributes& attributes, const std::string& key,
                       const std::vector<std::string>& keep, std::string& error) override {
    GList* items = nullptr;
    if (const TResult r = Search(attributes, false, items, error); r != TResult::Ok) return r;
    TResult result = TResult::Ok;
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      HashPtr found(secret_item_get_attributes(item));
      const auto* value = static_cast<const gchar*>(g_hash_table_lookup(found.get(), key.c_str()));
      if (value && std::find(keep.begin(), keep.end(), value) != keep.end()) continue;
      // A locked item stays: deleting it would ask for the keyring's password.
      if (secret_item_get_locked(item)) {
        result = TResult::Locked;
        continue;
      }
      // Bounds the delete call by the same time-out as the service's calls.
      g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(item), kKeyringTimeoutMs);
      ErrorHolder e;
      if (!secret_item_delete_sync(item, nullptr, &e.error)) {
        error = e.Text();
        result = TResult::Failed;
      }
    }
    g_list_free_full(items, g_object_unref);
    return result;
  }

 private:
  // Storing into a locked collection would open the keyring's unlock prompt and wait for it.
  TResult DefaultCollectionOpen(std::string& error) {
    ErrorHolder e;
    // SECRET_COLLECTION_NONE: only the collection's lock state is needed, so its items are not
    // loaded.
    GPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &e.error));
    if (!collection) {
      // A null collection with no error means the default alias names no collection.
      error = e.error ? e.Text() : "the keyring has no default collection";
      return e.TimedOut() ? TResult::Unavailable : TResult::Failed;
    }
    if (secret_collection_get_locked(collection.get())) {
      error = "the keyring is locked";
      return TResult::Locked;
    }
    return TResult::Ok;
  }

  TResult Search(const TAttributes& attributes, bool loadSecrets, GList*& items,
                 std::string& error) {
    ErrorHolder e;
    // SECRET_SEARCH_ALL returns every matching item, not just the first. Only Lookup asks for
    // secrets to be loaded, since RemoveOthers needs the attributes alone.
    const int flags = SECRET_SEARCH_ALL | (loadSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    items = secret_service_search_sync(service_.get(), nullptr, ToHash(attributes).get(),
                                       static_cast<SecretSearchFlags>(flags), nullptr, &e.error);
    // Success is judged by the error alone. No match gives a null list, which is still Ok, so
    // callers see NotFound or nothing to delete.
    if (!e.error) return TResult::Ok;
    error = e.Text();
    return e.TimedOut() ? TResult::Unavailable : TResult::Failed;
  }

  GPtr<SecretService> service_;
};

}  // namespace

// The bus check comes before opening, so a bus with no Secret Service, running or activatable,
// gives null after at most two short calls instead of a libsecret call waiting on it. OPEN_SESSION
// sets up the session that secrets travel through. Any failure gives null, and the caller gets no
// error text.
std::unique_ptr<TSecretStore> OpenDesktopKeyringService() {
  ErrorHolder e;
  GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &e.error));
  if (!bus || !ServiceOnBus(bus.get())) return nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr,
                                                    SECRET_SERVICE_OPEN_SESSION, nullptr, &e.error);
  if (!service) return nullptr;
  return std::make_unique<TDesktopKeyring>(service);
}

}  // namespace kaminex
