#pragma once
// libmosquitto, opened by soname on the first connection instead of being
// linked (with its TLS and crypto libraries it cost most of a millisecond of
// every start). Its types and constants still come from its header.
//
// Threads: any (see TLazyLibrary); mosquitto_lib_init has run once the
// entries are returned.
#include <mosquitto.h>

#include "core/files/uLazyLibrary.h"
#include "platform/net/uMqttClient.h"

namespace tarvo {

// The entries we call, named as in the library without the "mosquitto_" prefix.
struct TMosquittoApi {
    decltype(&::mosquitto_lib_init) lib_init;
    decltype(&::mosquitto_new) create;
    decltype(&::mosquitto_destroy) destroy;
    decltype(&::mosquitto_int_option) int_option;
    decltype(&::mosquitto_username_pw_set) username_pw_set;
    decltype(&::mosquitto_tls_set) tls_set;
    decltype(&::mosquitto_reconnect_delay_set) reconnect_delay_set;
    decltype(&::mosquitto_connect_callback_set) connect_callback_set;
    decltype(&::mosquitto_disconnect_callback_set) disconnect_callback_set;
    decltype(&::mosquitto_message_callback_set) message_callback_set;
    decltype(&::mosquitto_connect_async) connect_async;
    decltype(&::mosquitto_reconnect_async) reconnect_async;
    decltype(&::mosquitto_disconnect) disconnect;
    decltype(&::mosquitto_loop_start) loop_start;
    decltype(&::mosquitto_loop_stop) loop_stop;
    decltype(&::mosquitto_subscribe) subscribe;
    decltype(&::mosquitto_unsubscribe) unsubscribe;
    decltype(&::mosquitto_publish) publish;
    decltype(&::mosquitto_strerror) strerror;
};

TLazyLibrary<TMosquittoApi>& MosquittoLibrary();
// The bound entries; nil when the library or one of its entries is missing
// (MosquittoLibrary().Error() says why).
inline const TMosquittoApi* Mosquitto() {
    return MosquittoLibrary().Get();
}

} // namespace tarvo
