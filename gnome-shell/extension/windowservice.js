// The launcher's window access, as a D-Bus object on GNOME Shell's own
// connection. What the shell provides comes in from the extension's entry,
// so this file holds only the rules and not the way a shell version loads
// its modules: GNOME Shell 43 and 44 load it as a script, and for 45 and
// later the build makes it a module that exports WindowService.
/* exported WindowService */
'use strict';

const INTERFACE_FILE = 'org.kestrion.QmLaunch.Shell1.xml';
const ACCESS_DENIED = 'org.freedesktop.DBus.Error.AccessDenied';
const UNKNOWN_WINDOW = 'org.freedesktop.DBus.Error.InvalidArgs';
// A process tree deeper than this is no launcher's.
const MAX_ANCESTORS = 64;

var WindowService = class WindowService {
    // The service of the running shell: its libraries {Gio, GLib, Meta,
    // Main} as its version imports them, and the extension's folder, which
    // holds the interface's description.
    static forShell({Gio, GLib, Meta, Main}, folder) {
        const [, xml] = GLib.file_get_contents(folder.get_child(INTERFACE_FILE).get_path());
        return new WindowService({
            Gio, GLib, Meta,
            display: global.display,
            windows: () => global.get_window_actors().map(actor => actor.meta_window),
            activate: window => Main.activateWindow(window),
            now: () => global.get_current_time(),
        }, new TextDecoder().decode(xml));
    }

    // shell: {Gio, GLib, Meta, display, windows(), activate(window), now()}
    // interfaceXml: the interface's introspection text.
    constructor(shell, interfaceXml) {
        this._shell = shell;
        this._interfaceXml = interfaceXml;
        this._object = null;
        this._displaySignals = [];
        this._windowSignals = new Map();
        this._ownPid = this._readStat('self').pid;
        this._ownUid = this._uidOf('self');
        this._ownLogin = this._loginSessionOf('self');
    }

    start() {
        const {Gio} = this._shell;
        this._object = Gio.DBusExportedObject.wrapJSObject(this._interfaceXml, this);
        this._object.export(Gio.DBus.session, Gio.DBusNodeInfo.new_for_xml(this._interfaceXml).path);
        const display = this._shell.display;
        this._displaySignals.push(display.connect('window-created', (_display, window) => {
            this._watch(window);
            this._changed();
        }));
        for (const window of this._shell.windows())
            this._watch(window);
    }

    stop() {
        if (this._object) {
            this._object.unexport();
            this._object = null;
        }
        for (const id of this._displaySignals)
            this._shell.display.disconnect(id);
        this._displaySignals = [];
        for (const [window, ids] of this._windowSignals) {
            for (const id of ids)
                window.disconnect(id);
        }
        this._windowSignals.clear();
    }

    // Method handlers: each checks the caller first, as the bus tells who
    // it is, never as the caller says.
    WindowsOfProcessAsync([pid], invocation) {
        this._withCaller(invocation, caller => {
            const windows = this._reachable(caller, pid).map(window => [
                window.get_id(), window.get_pid(), window.get_wm_class() || '', window.get_title() || '',
                this._isMain(window), window.minimized, this._isMaximized(window), window.has_focus(),
            ]);
            invocation.return_value(new this._shell.GLib.Variant('(a(tussbbbb))', [windows]));
        });
    }

    CloseAsync(params, invocation) {
        this._act(params, invocation, window => window.delete(this._shell.now()));
    }

    MinimizeAsync(params, invocation) {
        this._act(params, invocation, window => window.minimize());
    }

    MaximizeAsync(params, invocation) {
        this._act(params, invocation, window => window.maximize(this._shell.Meta.MaximizeFlags.BOTH));
    }

    ActivateAsync(params, invocation) {
        this._act(params, invocation, window => this._shell.activate(window));
    }

    _act([pid, id], invocation, action) {
        this._withCaller(invocation, caller => {
            const window = this._reachable(caller, pid).find(w => w.get_id() === id);
            if (!window) {
                invocation.return_dbus_error(UNKNOWN_WINDOW, `no window ${id} of process ${pid} is yours`);
                return;
            }
            action(window);
            invocation.return_value(null);
        });
    }

    // Asks the bus for the caller's credentials; answers AccessDenied unless
    // it runs as our user in our login session.
    _withCaller(invocation, answer) {
        const {Gio, GLib} = this._shell;
        invocation.get_connection().call('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
            'GetConnectionCredentials', new GLib.Variant('(s)', [invocation.get_sender()]),
            new GLib.VariantType('(a{sv})'), Gio.DBusCallFlags.NONE, 2000, null, (connection, result) => {
                let caller = null;
                try {
                    const [credentials] = connection.call_finish(result).recursiveUnpack();
                    caller = {pid: credentials.ProcessID, uid: credentials.UnixUserID};
                } catch (e) {
                    invocation.return_dbus_error(ACCESS_DENIED, `who is calling is not known: ${e.message}`);
                    return;
                }
                const login = caller.pid === undefined ? null : this._loginSessionOf(caller.pid);
                if (caller.uid !== this._ownUid || login === null || login !== this._ownLogin) {
                    invocation.return_dbus_error(ACCESS_DENIED, 'only programs of this login session are answered');
                    return;
                }
                try {
                    answer(caller);
                } catch (e) {
                    invocation.return_dbus_error('org.freedesktop.DBus.Error.Failed', e.message);
                }
            });
    }

    // The windows of process pid and of the process session it leads, that
    // this caller may reach, highest first.
    _reachable(caller, pid) {
        if (!this._startedBy(caller, pid))
            return [];
        const windows = this._shell.windows().filter(window => {
            const owner = window.get_pid();
            if (owner <= 0 || owner === this._ownPid)
                return false;
            if (owner !== pid && this._readStat(owner).session !== pid)
                return false;
            return this._uidOf(owner) === caller.uid && this._loginSessionOf(owner) === this._ownLogin;
        });
        return this._shell.display.sort_windows_by_stacking(windows).reverse();
    }

    // The caller itself, a process it started (its descendant), or a process
    // session whose leader has ended, so that its programs now belong to no
    // one (a wrapper script that started the program and exited).
    _startedBy(caller, pid) {
        if (!Number.isInteger(pid) || pid <= 0 || pid === this._ownPid)
            return false;
        if (pid === caller.pid)
            return true;
        let process = this._readStat(pid);
        if (process.pid === undefined)
            return true;
        for (let step = 0; step < MAX_ANCESTORS && process.ppid > 1; step++) {
            if (process.ppid === caller.pid)
                return true;
            process = this._readStat(process.ppid);
        }
        return false;
    }

    _isMain(window) {
        return window.get_window_type() === this._shell.Meta.WindowType.NORMAL && !window.get_transient_for();
    }

    _isMaximized(window) {
        return window.maximized_horizontally && window.maximized_vertically;
    }

    _watch(window) {
        if (this._windowSignals.has(window))
            return;
        const changed = () => this._changed();
        this._windowSignals.set(window, [
            window.connect('shown', changed),
            window.connect('notify::minimized', changed),
            window.connect('notify::maximized-vertically', changed),
            window.connect('unmanaged', () => {
                this._windowSignals.delete(window);
                this._changed();
            }),
        ]);
    }

    _changed() {
        if (this._object)
            this._object.emit_signal('WindowsChanged', null);
    }

    _readFile(path) {
        try {
            const [ok, bytes] = this._shell.GLib.file_get_contents(path);
            return ok ? new TextDecoder().decode(bytes) : null;
        } catch (e) {
            return null;
        }
    }

    // pid, ppid and session from /proc/PID/stat; the command name in
    // parentheses may hold blanks and parentheses of its own.
    _readStat(pid) {
        const text = this._readFile(`/proc/${pid}/stat`);
        if (!text)
            return {};
        const close = text.lastIndexOf(')');
        const fields = text.slice(close + 2).split(' ');
        return {pid: parseInt(text, 10), ppid: parseInt(fields[1], 10), session: parseInt(fields[3], 10)};
    }

    // A process's /proc folder belongs to its user.
    _uidOf(pid) {
        try {
            const {Gio} = this._shell;
            return Gio.File.new_for_path(`/proc/${pid}`).query_info('unix::uid', Gio.FileQueryInfoFlags.NONE, null)
                .get_attribute_uint32('unix::uid');
        } catch (e) {
            return -1;
        }
    }

    // The kernel's login session number, which a process cannot change.
    _loginSessionOf(pid) {
        const text = this._readFile(`/proc/${pid}/sessionid`);
        return text === null ? null : text.trim();
    }
};
