/*
 * Turns the mosquitto entry points into one table of function pointers, shared by the whole
 * process. MosquittoLibrary gives out a single lazy loader, to which Bind is handed as the step
 * that fills the table from an open library handle. A client reaches the table through that
 * loader, so a library name set with SetMosquittoLibraryName has to come before the first use.
 */
#include "platform/net/uMosquittoLibrary.h"

namespace tarvo {

namespace {

// The && chain stops at the first entry that can not be bound: true means that every pointer is
// set, while after false the later ones were not even looked up. The pointers may be called only
// after true.
bool Bind(TMosquittoApi& a, TLibHandle h) {
    const bool ok = BindLibraryEntry(a.lib_init, "mosquitto_lib_init", h) &&
                    BindLibraryEntry(a.create, "mosquitto_new", h) &&
                    BindLibraryEntry(a.destroy, "mosquitto_destroy", h) &&
                    BindLibraryEntry(a.int_option, "mosquitto_int_option", h) &&
                    BindLibraryEntry(a.username_pw_set, "mosquitto_username_pw_set", h) &&
                    BindLibraryEntry(a.tls_set, "mosquitto_tls_set", h) &&
                    BindLibraryEntry(a.reconnect_delay_set, "mosquitto_reconnect_delay_set", h) &&
                    BindLibraryEntry(a.connect_callback_set, "mosquitto_connect_callback_set", h) &&
                    BindLibraryEntry(a.disconnect_callback_set, "mosquitto_disconnect_callback_set", h) &&
                    BindLibraryEntry(a.message_callback_set, "mosquitto_message_callback_set", h) &&
                    BindLibraryEntry(a.connect_async, "mosquitto_connect_async", h) &&
                    BindLibraryEntry(a.reconnect_async, "mosquitto_reconnect_async", h) &&
                    BindLibraryEntry(a.disconnect, "mosquitto_disconnect", h) &&
                    BindLibraryEntry(a.loop_start, "mosquitto_loop_start", h) &&
                    BindLibraryEntry(a.loop_stop, "mosquitto_loop_stop", h) &&
                    BindLibraryEntry(a.subscribe, "mosquitto_subscribe", h) &&
                    BindLibraryEntry(a.unsubscribe, "mosquitto_unsubscribe", h) &&
                    BindLibraryEntry(a.publish, "mosquitto_publish", h) &&
                    BindLibraryEntry(a.strerror, "mosquitto_strerror", h);
    // Once per process, before any client is made; the library never closes.
    if (ok) a.lib_init();
    return ok;
}

} // namespace

// A local static is initialised once even when several threads make the first call together.
TLazyLibrary<TMosquittoApi>& MosquittoLibrary() {
    // Never destroyed: threads may still end their connections while the
    // process exits.
    static auto* lib =
        new TLazyLibrary<TMosquittoApi>(MosquittoSoname, "MQTT clients can not connect", &Bind);
    return *lib;
}

bool SetMosquittoLibraryName(const std::string& AName) {
    return MosquittoLibrary().SetName(AName);
}

} // namespace tarvo
