// Built with QT_NO_KEYWORDS: GLib's headers use "signals" as a member name.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include "documentopener.h"

#include "platform/childenvironment.h"
#include "platform/shellerror.h"

#include <QByteArray>
#include <QFile>
#include <QtGlobal>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

template <typename T>
struct GObjectDeleter
{
    void operator()(T *object) const { g_object_unref(object); }
};
// Owns one reference to a GLib object and drops it at the end of the scope, on early returns too.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter
{
    void operator()(GError *error) const { g_error_free(error); }
};
struct GFreeDeleter
{
    void operator()(void *memory) const { g_free(memory); }
};

// Runs in the forked child before exec: only async-signal-safe calls.
struct ChildSetup
{
    const char *workDir = nullptr;
};

// Makes the child the leader of a new session, whose id is then its pid, so that the program and
// what it starts can be found as one instance.
void setUpChild(gpointer data)
{
    const auto *setup = static_cast<const ChildSetup *>(data);
    ::setsid();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    // Ignored signals and the blocked mask survive exec, so both are reset here. SIGKILL and
    // SIGSTOP cannot be changed; their failed calls are harmless.
    for (int sig = 1; sig < NSIG; ++sig)
        ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // _exit() skips the exit handlers and buffers copied from the launcher, which exit() would run
    // and flush in the child.
    if (setup->workDir && ::chdir(setup->workDir) != 0)
        ::_exit(127);
}

void rememberPid(GDesktopAppInfo *, GPid pid, gpointer data)
{
    auto *first = static_cast<pid_t *>(data);
    // GLib can report more than one process for a launch; the first is kept, and -1 means none so
    // far.
    if (*first < 0)
        *first = pid;
}

QByteArray contentTypeOf(GFile *file, const QByteArray &path)
{
    GError *rawError = nullptr;
    GObjectPtr<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, &rawError));
    // Takes over the error just to free it: a failed query is not reported but leads to the guess
    // below.
    std::unique_ptr<GError, GErrorDeleter> error(rawError);
    if (info && g_file_info_get_content_type(info.get()))
        return g_file_info_get_content_type(info.get());
    // Guesses from the name alone, without contents, so even a file that cannot be queried may get
    // a type.
    std::unique_ptr<gchar, GFreeDeleter> guessed(
        g_content_type_guess(path.constData(), nullptr, 0, nullptr));
    return guessed ? QByteArray(guessed.get()) : QByteArray();
}

// Tells spawn errors apart; an error from another domain, or none at all, counts as no
// association.
uint16_t shellErrorFromGError(const GError *error)
{
    if (error && error->domain == G_SPAWN_ERROR) {
        switch (error->code) {
        case G_SPAWN_ERROR_NOENT: return ErrorFileNotFound;
        case G_SPAWN_ERROR_CHDIR:
        case G_SPAWN_ERROR_NOTDIR: return ErrorPathNotFound;
        case G_SPAWN_ERROR_ACCES:
        case G_SPAWN_ERROR_PERM: return ErrorAccessDenied;
        case G_SPAWN_ERROR_NOMEM:
        case G_SPAWN_ERROR_TOO_BIG: return ErrorOutOfMemory;
        case G_SPAWN_ERROR_NOEXEC: return ErrorBadFormat;
        default: break;
        }
    }
    return ErrorNoAssociation;
}

} // namespace

namespace {

// The application that opens the file, or none.
GObjectPtr<GAppInfo> defaultApplicationFor(GFile *file, const QByteArray &encodedPath)
{
    const QByteArray type = contentTypeOf(file, encodedPath);
    GObjectPtr<GAppInfo> app(type.isEmpty() ? nullptr : g_app_info_get_default_for_type(type.constData(), FALSE));
    if (!app || !G_IS_DESKTOP_APP_INFO(app.get()))
        return GObjectPtr<GAppInfo>(nullptr);
    return app;
}

} // namespace

bool DocumentOpener::hasApplication(const QString &path)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    GObjectPtr<GFile> file(g_file_new_for_path(encodedPath.constData()));
    return bool(defaultApplicationFor(file.get(), encodedPath));
}

DocumentOpener::Result DocumentOpener::open(const QString &path, const QString &workDir)
{
    Result result;
    const QByteArray encodedPath = QFile::encodeName(path);
    GObjectPtr<GFile> file(g_file_new_for_path(encodedPath.constData()));
    GObjectPtr<GAppInfo> app = defaultApplicationFor(file.get(), encodedPath);
    if (!app) {
        result.outcome = Result::Outcome::NoApplication;
        result.error = ErrorNoAssociation;
        return result;
    }

    std::unique_ptr<gchar, GFreeDeleter> uri(g_file_get_uri(file.get()));
    GList uris {};
    uris.data = uri.get();
    const QByteArray encodedDir = QFile::encodeName(workDir);
    ChildSetup setup;
    setup.workDir = encodedDir.isEmpty() ? nullptr : encodedDir.constData();
    pid_t pid = -1;
    GError *rawError = nullptr;
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    for (const QByteArray &name : ChildEnvironment::privateNames())
        g_app_launch_context_unsetenv(context.get(), name.constData());
    // DO_NOT_REAP_CHILD: the application stays our child (no double fork),
    // and the instance table reaps it.
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        G_DESKTOP_APP_INFO(app.get()), &uris, context.get(),
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), setUpChild, &setup,
        rememberPid, &pid, &rawError);
    std::unique_ptr<GError, GErrorDeleter> error(rawError);
    if (!launched) {
        result.outcome = Result::Outcome::Failed;
        result.error = shellErrorFromGError(error.get());
        return result;
    }
    result.pid = pid;
    result.outcome = pid > 0 ? Result::Outcome::Started : Result::Outcome::StartedWithoutProcess;
    return result;
}

} // namespace platform
