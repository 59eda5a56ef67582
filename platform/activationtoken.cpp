/*
 * Finds a token that lets the running launcher's window come forward. A token inherited through
 * the environment is taken first and removed from it; without one, a short-lived Wayland
 * connection asks the compositor for a new one. Every failure on the way ends in an empty string.
 */
#include "activationtoken.h"

#include "platform/waylandconnection.h"

#include <wayland-client.h>
#include "xdg-activation-v1-client-protocol.h"

namespace platform {

namespace {

// A compositor may take a moment over its answer; a second start should not.
constexpr int kMaxRoundtrips = 20;

QString newWaylandToken()
{
    const std::unique_ptr<WaylandConnection> connection = WaylandConnection::connectToCompositor();
    if (!connection)
        return {};
    auto *activation = static_cast<xdg_activation_v1 *>(connection->bind(&xdg_activation_v1_interface, 1));
    if (!activation)
        return {};
    QString token;
    static const xdg_activation_token_v1_listener listener = {
        .done = [](void *data, xdg_activation_token_v1 *, const char *text) {
            *static_cast<QString *>(data) = QString::fromUtf8(text);
        },
    };
    xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
    // The done event writes straight into the local token, so the request is destroyed before this
    // function returns.
    xdg_activation_token_v1_add_listener(request, &listener, &token);
    xdg_activation_token_v1_set_app_id(request, "qmlaunch");
    xdg_activation_token_v1_commit(request);
    // Stops at the first of three: a token has arrived, the connection fails, or 20 roundtrips are
    // spent without an answer.
    for (int i = 0; i < kMaxRoundtrips && token.isEmpty() && connection->roundtrip(); ++i) {
    }
    xdg_activation_token_v1_destroy(request);
    xdg_activation_v1_destroy(activation);
    connection->flush();
    return token;
}

} // namespace

QString activationTokenForRaise()
{
    for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QString given = qEnvironmentVariable(name);
        if (!given.isEmpty()) {
            // A token is good for one activation: not for a program started later.
            qunsetenv(name);
            return given;
        }
    }
    return newWaylandToken();
}

} // namespace platform
