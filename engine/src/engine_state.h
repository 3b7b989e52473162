/*
 * Holds the data that the C functions and the C++ binding share. The view controller owns the
 * engine and the view; the engine owns the messenger, the registrars and the QML engine, and
 * points back to the view without owning it. Messages find their receiver through the messenger's
 * handler table, and window events reach plug-ins through the registrars' delegates.
 */
#pragma once

// The engine's internal state behind the opaque handles of the C interface.

#include "snapvane/engine.h"
#include "snapvane/engine_binding.h"

#include <QHash>
#include <QLibrary>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QQuickView;

struct SnapvaneMessengerState {
    struct Handler {
        SnapvaneMessageCallback callback = nullptr;
        void* userData = nullptr;
    };
    QHash<QString, Handler> handlers;
};

struct SnapvaneMessageResponseState {
    SnapvaneReplyCallback reply = nullptr;
    void* userData = nullptr;
};

struct SnapvanePluginRegistrarState {
    SnapvaneEngineState* engine = nullptr;
    std::string name;
    struct Delegate {
        snapvane::engine::TopLevelEventDelegate function;
        void* userData;
    };
    std::vector<Delegate> delegates;
};

struct SnapvaneViewState {
    std::unique_ptr<QQuickView> window;
};

struct SnapvaneEngineState final : snapvane::engine::EngineBinding {
    QString assetsPath_;
    QString icuDataPath; // carried for the host's sake; Qt needs no ICU data file
    QString modulePath;
    QStringList arguments;
    SnapvaneMessengerState messengerState;
    // Held by pointer so that registrar handles stay valid as the map grows.
    std::map<std::string, std::unique_ptr<SnapvanePluginRegistrarState>> registrars;
    std::unique_ptr<QQmlEngine> qml;
    SnapvaneViewState* viewState = nullptr; // owned by the view controller
    std::unique_ptr<QLibrary> module;

    ~SnapvaneEngineState() override;

    QQmlEngine* qmlEngine() const override { return qml.get(); }
    QQuickWindow* view() const override;
    SnapvaneMessengerRef messenger() const override {
        // The getter is const, but users of the handle change the handler table through it.
        return const_cast<SnapvaneMessengerState*>(&messengerState);
    }
    QString assetsPath() const override { return assetsPath_; }
    QStringList entryArguments() const override { return arguments; }

    static void makeCurrent(SnapvaneEngineState* engine) { setCurrent(engine); }
};

// Members are destroyed in reverse order, so the view goes before the engine whose QML engine its
// items need. Keep the engine declared first.
struct SnapvaneViewControllerState {
    std::unique_ptr<SnapvaneEngineState> engine;
    std::unique_ptr<SnapvaneViewState> view;
};
