#!/usr/bin/python3
"""A stand-in StatusNotifierWatcher on the session bus, the tray host's registry.

Prints "ready" once it owns its name, then "registered SERVICE" for every item that
registers. Qt looks for a watcher once, when its first tray icon is made: start this first.
"""
import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
PROPERTIES = "org.freedesktop.DBus.Properties"
# Qt introspects the watcher before it registers; the answer must name the method.
INTROSPECTION = f"""<node><interface name="{WATCHER}">
 <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
 <property name="IsStatusNotifierHostRegistered" type="b" access="read"/></interface>
 <interface name="{PROPERTIES}"><method name="Get"><arg type="s" direction="in"/>
 <arg type="s" direction="in"/><arg type="v" direction="out"/></method></interface></node>"""


class Watcher(dbus.service.Object):
    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Qt registers with its bus name (or an object path, then the sender is the name).
        print("registered", service if service.startswith(":") else sender, flush=True)

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return {"IsStatusNotifierHostRegistered": True}[name]


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
Watcher(bus, "/StatusNotifierWatcher")
bus.request_name(WATCHER, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
print("ready", flush=True)
GLib.MainLoop().run()
