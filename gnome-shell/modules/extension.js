// GNOME Shell 45 and later load extensions as ES modules; the rules live in
// windowservice.js (made a module at build time), which takes what it needs
// from here.
import Gio from 'gi://Gio';
import GLib from 'gi://GLib';
import Meta from 'gi://Meta';
import * as Main from 'resource:///org/gnome/shell/ui/main.js';
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

import {WindowService} from './windowservice.js';

export default class QmLaunchExtension extends Extension {
    enable() {
        this._service = WindowService.forShell({Gio, GLib, Meta, Main}, this.dir);
        this._service.start();
    }

    disable() {
        this._service.stop();
        this._service = null;
    }
}
