// A Qt Quick scene drawn through QQuickRenderControl into an OpenGL texture, for frame-time
// benchmarks: every frame is finished (glFinish), so the time is what it costs on the renderer at hand.
#pragma once

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <QSize>
#include <QVariantMap>

namespace corvane::bench {

class OffscreenQuick {
public:
    explicit OffscreenQuick(QSize size) : size_(size) {}

    // Creates the GL context and the render target. False when there is no OpenGL (run under xvfb-run).
    bool init();
    // Builds `qml` (imports from qrc:/qt/qml) with `properties` as context properties, on the window.
    QQuickItem *load(const char *qml, const QVariantMap &properties = {});
    void frame();
    // The GL renderer's name, e.g. for a benchmark's label.
    QString rendererName();

private:
    QSize size_;
    QOpenGLContext context_;
    QOffscreenSurface surface_;
    QQuickRenderControl control_;
    QQuickWindow window_{&control_};
    QQmlEngine engine_;
    unsigned texture_ = 0;
};

// Frames in which Qt's renderer built its batches from scratch (every vertex uploaded again), read
// from the renderer's own trace. countFullRebuilds() turns the trace on and must come before the
// application is made; the trace's lines are counted, not printed.
void countFullRebuilds();
int fullRebuilds();

} // namespace corvane::bench
