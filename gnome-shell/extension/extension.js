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
        this._service = WindowService.forShell({Gio, GLib, Meta, Main}, Me.dir);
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
