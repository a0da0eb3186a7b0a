/*
 * Draws a Qt Quick scene without a visible window and counts full batch rebuilds by reading the
 * renderer's log. init() has to succeed before load() or frame() is used: it makes the GL context
 * current and gives the window its device and render target. load() hangs an item under the
 * window's content item, and frame() then drives the render control by hand. The rebuild count
 * stands apart from the class, in file-wide state that the message handler fills.
 */
#include "offscreen_quick.h"

#include <QOpenGLFunctions>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickGraphicsDevice>
#include <QQuickRenderTarget>

namespace corvane::bench {

namespace {
int g_fullRebuilds = 0;
QtMessageHandler g_next = nullptr;

// The trace comes as plain debug messages of the default category (the system's own messages
// have categories of their own); they are left out of the benchmark's output.
void traceHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Counted ahead of the filter below, which returns early for debug messages of the default
    // category.
    if (message.startsWith(QLatin1String("Renderer::render()")) && message.contains(QLatin1String("rebuild: full")))
        ++g_fullRebuilds;
    if (type == QtDebugMsg && (!context.category || qstrcmp(context.category, "default") == 0))
        return;
    if (g_next)
        g_next(type, context, message);
}
} // namespace

// The trace lists the batches of every frame; formatting it costs every frame the same small time.
void countFullRebuilds()
{
    qputenv("QSG_RENDERER_DEBUG", "render");
    g_next = qInstallMessageHandler(traceHandler);
}

int fullRebuilds() { return g_fullRebuilds; }

bool OffscreenQuick::init()
{
    QSurfaceFormat format;
    format.setDepthBufferSize(24);
    format.setStencilBufferSize(8);
    context_.setFormat(format);
    if (!context_.create())
        return false;
    // The surface takes the format the context really got, which can differ from the one asked
    // for.
    surface_.setFormat(context_.format());
    surface_.create();
    context_.makeCurrent(&surface_);
    // Must come before initialize(), so that the render control adopts this context.
    window_.setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(&context_));
    if (!control_.initialize())
        return false;
    QOpenGLFunctions *gl = context_.functions();
    GLuint texture = 0;
    gl->glGenTextures(1, &texture);
    texture_ = texture;
    gl->glBindTexture(GL_TEXTURE_2D, texture);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size_.width(), size_.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    window_.setRenderTarget(QQuickRenderTarget::fromOpenGLTexture(texture, size_));
    window_.setGeometry(QRect(QPoint(0, 0), size_));
    window_.contentItem()->setSize(QSizeF(size_));
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    return true;
}

QQuickItem *OffscreenQuick::load(const char *qml, const QVariantMap &properties)
{
    // Set before create(), because the bindings are evaluated there.
    for (auto it = properties.begin(); it != properties.end(); ++it)
        engine_.rootContext()->setContextProperty(it.key(), it.value());
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl());
    auto *root = qobject_cast<QQuickItem *>(component.create());
    if (root)
        root->setParentItem(window_.contentItem());
    return root;
}

void OffscreenQuick::frame()
{
    // Polishing settles the layout first; sync() then copies the items' state into the scene graph
    // that render() draws.
    control_.polishItems();
    control_.beginFrame();
    control_.sync();
    control_.render();
    control_.endFrame();
    context_.functions()->glFinish();
}

QString OffscreenQuick::rendererName()
{
    return QString::fromLatin1(reinterpret_cast<const char *>(context_.functions()->glGetString(GL_RENDERER)));
}

} // namespace corvane::bench
