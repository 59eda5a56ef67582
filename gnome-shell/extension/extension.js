// GNOME Shell 43 and 44 load extensions as scripts through imports; the
// rules live in windowservice.js, which takes what it needs from here.
/* exported init */
'use strict';

const {Gio, GLib, Meta} = imports.gi;
const ExtensionUtils = imports.misc.extensionUtils;
const Main = imports.ui.main;

const Me = ExtensionUtils.getCurrentExtension();
const {WindowService} = Me.imports.windowservice;

class QmLaunchExtension {
    enable() {
        const [, xml] = GLib.file_get_contents(Me.dir.get_child('org.kestrion.QmLaunch.Shell1.xml').get_path());
        this._service = new WindowService({
            Gio, GLib, Meta,
            display: global.display,
            windows: () => global.get_window_actors().map(actor => actor.meta_window),
            activate: window => Main.activateWindow(window),
            now: () => global.get_current_time(),
        }, new TextDecoder().decode(xml));
        this._service.start();
    }

    disable() {
        this._service.stop();
        this._service = null;
    }
}

function init() {
    return new QmLaunchExtension();
}
