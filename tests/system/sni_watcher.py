#!/usr/bin/python3
"""A StatusNotifierItem watcher and host for tests, on the session bus of the environment.

    sni_watcher.py watch EVENTS     registers as org.kde.StatusNotifierWatcher, with a
                                    host, and appends "registered BUS PATH" and
                                    "unregistered BUS" lines to EVENTS as items come and go
    sni_watcher.py tooltip BUS PATH prints the item's tooltip title and text as JSON
    sni_watcher.py call BUS PATH METHOD [TIMES]
                                    sends METHOD(0, 0) TIMES times (1 by default) without
                                    waiting in between, as a host does on quick clicks;
                                    prints how many calls were answered without an error
                                    and fails if none was (a batch that found no item
                                    object goes again, for 20 s at most)
"""

import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
PROPERTIES = "org.freedesktop.DBus.Properties"

# dbus-python leaves properties out of its own introspection data, and Qt reads the
# host's property through an interface built from that data.
INTROSPECTION = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get">
      <arg name="interface" type="s" direction="in"/><arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="GetAll">
      <arg name="interface" type="s" direction="in"/><arg name="values" type="a{sv}" direction="out"/>
    </method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg name="data" type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    def __init__(self, bus, events):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.events = events
        self.items = {}  # bus name -> object path
        bus.add_signal_receiver(
            self.owner_changed, "NameOwnerChanged", "org.freedesktop.DBus", "org.freedesktop.DBus"
        )

    def record(self, line):
        with open(self.events, "a", encoding="utf-8") as out:
            out.write(line + "\n")

    @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # An item names either its own bus name (Qt does) or only its object path.
        name, path = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
        self.items[name] = path
        self.record(f"registered {name} {path}")
        self.StatusNotifierItemRegistered(f"{name}{path}")

    @dbus.service.method(WATCHER, in_signature="s")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, item):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def owner_changed(self, name, old, new):
        if name in self.items and not new:
            path = self.items.pop(name)
            self.record(f"unregistered {name}")
            self.StatusNotifierItemUnregistered(f"{name}{path}")

    def properties(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(
                [f"{n}{p}" for n, p in self.items.items()], signature="s"
            ),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.properties()[name]

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self.properties()

    @dbus.service.method("org.freedesktop.DBus.Introspectable", out_signature="s")
    def Introspect(self):
        return INTROSPECTION


def watch(events):
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, events)
    # The name last: a program that finds it must find the object answering too.
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    watcher.record("watching")
    GLib.MainLoop().run()
    del name


def tooltip(name, path):
    item = dbus.SessionBus().get_object(name, path, introspect=False)
    try:
        _icon, _pixmaps, title, text = item.Get(ITEM, "ToolTip", dbus_interface=PROPERTIES)
    except dbus.DBusException as error:
        sys.exit(f"no item {name}: {error.get_dbus_name()}")
    print(json.dumps({"title": str(title), "text": str(text)}, ensure_ascii=False))


def call(name, path, method, times):
    DBusGMainLoop(set_as_default=True)
    item = dbus.SessionBus().get_object(name, path, introspect=False)
    deadline = time.monotonic() + 20
    while True:
        results = call_batch(item, method, times)
        answered = sum(ok for ok, _ in results)
        # For a moment after a watcher comes back, Qt 6.8 was seen to have its item's name
        # on the bus without the item's object: a host's click then fails, and the next
        # one reaches it. So a batch that reached nothing is sent again, while time is left.
        if answered or time.monotonic() > deadline or not all(
            error is not None and error.get_dbus_name() == "org.freedesktop.DBus.Error.UnknownObject"
            for _, error in results
        ):
            break
        time.sleep(0.2)
    print(answered)
    if not answered:
        sys.exit(f"{method} failed: {results[0][1] if results else 'no answer'}")


def call_batch(item, method, times):
    """The method called TIMES times in a row, without waiting in between: (ok, error) each."""
    loop = GLib.MainLoop()
    results = []

    def done(ok, error=None):
        results.append((ok, error))
        if len(results) == times:
            loop.quit()

    for _ in range(times):
        item.get_dbus_method(method, ITEM)(
            dbus.Int32(0),
            dbus.Int32(0),
            reply_handler=lambda: done(True),
            error_handler=lambda e: done(False, e),
        )
    timeout = GLib.timeout_add_seconds(20, loop.quit)
    loop.run()
    if len(results) == times:
        GLib.source_remove(timeout)
    return results


def main(args):
    if args[:1] == ["watch"] and len(args) == 2:
        watch(args[1])
    elif args[:1] == ["tooltip"] and len(args) == 3:
        tooltip(args[1], args[2])
    elif args[:1] == ["call"] and len(args) in (4, 5):
        call(args[1], args[2], args[3], int(args[4]) if len(args) == 5 else 1)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
