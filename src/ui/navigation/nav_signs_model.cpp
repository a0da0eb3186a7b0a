/*
 * Turns the navigation state into the texts and colours of the sign column and of the average
 * speed card. Two functions do the reading, `signColumn` and `sectionCard`, and keep nothing
 * between calls; the two models hold their last result and hand it out through getters. `follow`
 * ties a model to a controller and its session, so that a change in either one recomputes the
 * whole result and emits `updated`. Both use the estimated position along the route when there is
 * one, else the progress from the last fix.
 */
#include "ui/navigation/nav_signs_model.h"

#include "api/session.h"
#include "i18n/tr.h"
#include "ui/navigation/nav_texts.h"
#include "ui/navigation/navigation_controller.h"

#include <QStringList>

#include <algorithm>

namespace corvane::ui {

namespace navsigns {

namespace {
constexpr double kSectionAheadM = 2000;
constexpr double kGreenBelowKmh = 2;
constexpr double kOrangeAboveKmh = 1;

const Session *sessionOf(const NavigationController &c) { return c.inputs().session; }
} // namespace

// Fills in the signs that apply at the present position; a part left empty means no such sign.
// Without progress the whole column is empty.
SignColumn signColumn(const NavigationController &c)
{
    SignColumn column;
    const NavState &s = c.state();
    if (!s.progress)
        return column;
    const nav::Progress &p = *s.progress;
    const bool mph = c.mph();
    const double along = s.estAlong.value_or(p.along);
    const double look = c.lookAhead();
    if (p.limitKmh)
        column.current = SignColumn::Limit{navtext::speed(*p.limitKmh, mph), {}};
    if (const auto next = c.nextLimit(p))
        column.next = SignColumn::Limit{navtext::speed(next->kmh, mph), navtext::dist(next->aheadM, mph)};
    // Off the route the distances to zones and cameras mean nothing, so the column ends with the
    // limits. `nextLimit` gives nothing in that state either, which leaves the current limit at
    // most.
    if (s.offRouteSince)
        return column;

    if (s.overtaking) {
        // Zones that don't concern the boarded vehicle are passed over during the search, so the
        // next one that does can still be found.
        const auto skip = [&c](const nav::NoOvertaking &zone) { return c.overtakingSkip(zone); };
        if (const auto at = s.overtaking->at(skip, along, look)) {
            const nav::NoOvertaking &zone = at->zone;
            SignColumn::Overtaking sign;
            sign.hgv = zone.hgv;
            // A zone may be bound to certain hours; outside them the sign stays but is drawn with
            // `kInactiveOpacity`.
            sign.active = zone.activeAt(c.clock().nowLocal());
            // Inside a zone the label counts down to its end, before it to its start. For a zone
            // from 5000 to 8000 m, the distance is 800 m at 4200 and 2000 m at 6000.
            sign.label = at->inside ? i18n::tr(QStringLiteral("още {dist}"),
                                               {{QStringLiteral("dist"), navtext::dist(zone.toM - along, mph)}})
                                    : navtext::dist(zone.fromM - along, mph);
            sign.sub = zone.when.value_or(QString());
            column.overtaking = sign;
        }
    }

    const Session *session = sessionOf(c);
    if (s.cameras && session && session->camerasOn()) {
        if (const auto next = s.cameras->nextCamera(session->camerasRestricted(), along, look)) {
            SignColumn::Camera sign;
            sign.redLight = next->camera.kind == nav::CameraKind::redLight;
            // A red light camera shows no speed, so its limit stays empty.
            if (!sign.redLight)
                sign.limit = c.cameraLimit(next->camera);
            sign.label = navtext::dist(next->aheadM, mph);
            column.camera = sign;
        }
    }
    return column;
}

// For a limit of 90, an average up to 88 is green, up to 91 orange and above that red. Without a
// known limit the colour is green.
QRgb sectionColour(double averageKmh, std::optional<int> limit)
{
    if (!limit || averageKmh <= *limit - kGreenBelowKmh)
        return kSectionGreen;
    return averageKmh <= *limit + kOrangeAboveKmh ? kSectionOrange : kSectionRed;
}

// At most one card, in order of urgency: the section being driven, then the result of the one just
// finished, then one coming up within 2000 m.
std::optional<SectionCard> sectionCard(const NavigationController &c, double along)
{
    const NavState &s = c.state();
    const bool mph = c.mph();
    const QString unit = navtext::speedUnitLabel(mph);
    const auto kmh = [mph](double value) { return navtext::speed(value, mph); };
    const QString sep = QStringLiteral(" · ");

    if (s.section) {
        const nav::SectionRun &run = *s.section;
        const double average = run.averageKmh();
        SectionCard card;
        card.colour = sectionColour(average, run.limit);
        card.icon = QStringLiteral("speed");
        card.title = i18n::tr(QStringLiteral("Средна {kmh} {unit}"),
                              {{QStringLiteral("kmh"), kmh(average)}, {QStringLiteral("unit"), unit}});
        QStringList parts;
        if (run.limit)
            parts << i18n::tr(QStringLiteral("лимит {kmh}"), {{QStringLiteral("kmh"), kmh(*run.limit)}});
        // The metres driven can run past the section's stated length, so the rest is held at 0
        // instead of going negative.
        parts << i18n::tr(QStringLiteral("остават {dist}"),
                          {{QStringLiteral("dist"), navtext::dist(std::max(run.section.lengthM - run.metres, 0.0), mph)}});
        if (const auto allowed = run.maxForRest()) {
            // No speed is left only at the end of a section driven too fast, or once the time at
            // the limit is used up; then the whole stays within the limit at any speed.
            if (*allowed > 0)
                parts << i18n::tr(QStringLiteral("карай до {kmh}"), {{QStringLiteral("kmh"), kmh(*allowed)}});
            else if (average > *run.limit)
                parts << i18n::tr(QStringLiteral("над лимита – намали"));
        }
        card.subtitle = parts.join(sep);
        return card;
    }

    if (s.sectionDone) {
        const SectionDone &done = *s.sectionDone;
        // Strictly above the limit: an average of exactly 90 in a section of 90 passes. An unknown
        // limit never counts as exceeded.
        const bool over = done.run.limit && done.averageKmh > *done.run.limit;
        SectionCard card;
        card.colour = over ? kSectionRed : kSectionGreen;
        card.icon = over ? QStringLiteral("warning") : QStringLiteral("check_circle");
        card.title = i18n::tr(QStringLiteral("Отсечката: средна {kmh} {unit}"),
                              {{QStringLiteral("kmh"), kmh(done.averageKmh)}, {QStringLiteral("unit"), unit}});
        card.subtitle = over ? i18n::tr(QStringLiteral("над лимита {kmh}"), {{QStringLiteral("kmh"), kmh(*done.run.limit)}})
                             : i18n::tr(QStringLiteral("в лимита"));
        return card;
    }

    const Session *session = sessionOf(c);
    if (!s.cameras || !session || !session->camerasOn() || s.offRouteSince)
        return std::nullopt;
    const auto found = s.cameras->section(session->camerasRestricted(), along, kSectionAheadM);
    // A section already entered gets no card announcing it; the running one is shown from
    // `s.section` above.
    if (!found || found->inside)
        return std::nullopt;
    const nav::SpeedSection &section = found->section;
    SectionCard card;
    card.colour = kSectionAhead;
    card.icon = QStringLiteral("speed");
    card.title = i18n::tr(QStringLiteral("Средна скорост след {dist}"),
                          {{QStringLiteral("dist"), navtext::dist(section.startM - along, mph)}});
    // The length is always there; the limit and the road's name follow only when known, so the
    // separators never stand beside an empty part.
    QStringList parts{i18n::tr(QStringLiteral("{len} контрол"), {{QStringLiteral("len"), navtext::dist(section.lengthM, mph)}})};
    if (s.route)
        if (const auto limit = nav::sectionLimit(section, s.route->speedLimits))
            parts << i18n::tr(QStringLiteral("лимит {kmh}"), {{QStringLiteral("kmh"), kmh(*limit)}});
    if (section.road && !section.road->isEmpty())
        parts << *section.road;
    card.subtitle = parts.join(sep);
    return card;
}

} // namespace navsigns

namespace {
// Rebuilds on every change of the navigation and of the session's settings (unit, cameras).
template<class Model>
void follow(Model *model, QPointer<NavigationController> &current, QMetaObject::Connection &session,
            NavigationController *controller)
{
    // Cuts every connection from the old controller to this model; otherwise the old one would go
    // on triggering rebuilds.
    if (current)
        QObject::disconnect(current, nullptr, model, nullptr);
    // The session may be the same for the old and the new controller, so its connection is kept by
    // handle and dropped by itself. On the first call the handle is empty and this does nothing.
    QObject::disconnect(session);
    current = controller;
    if (controller) {
        // The model is the context object, so Qt removes the connection when the model is
        // destroyed and the captured pointer isn't used afterwards.
        QObject::connect(controller, &NavigationController::changed, model, [model] { model->rebuild(); });
        if (Session *s = controller->inputs().session)
            session = QObject::connect(s, &Observable::changed, model, [model] { model->rebuild(); });
    }
    // Also runs for a null controller, which clears what the old one had left on show.
    model->rebuild();
}
} // namespace

SignColumnModel::SignColumnModel(QObject *parent) : QObject(parent) {}

void SignColumnModel::setController(NavigationController *controller)
{
    follow(this, m_c, m_session, controller);
}

void SignColumnModel::rebuild()
{
    // With no controller, or one already destroyed, the pointer is null and the column becomes
    // empty.
    m_column = m_c ? navsigns::signColumn(*m_c) : navsigns::SignColumn{};
    emit updated();
}

void SignColumnModel::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    emit updated();
}

// The side by side layout needs both the compact mode and something to put beside the limits.
bool SignColumnModel::row() const { return m_compact && (m_column.overtaking || m_column.camera); }
QString SignColumnModel::currentLimit() const { return m_column.current ? m_column.current->speed : QString(); }
QString SignColumnModel::nextLimit() const { return m_column.next ? m_column.next->speed : QString(); }
QString SignColumnModel::nextLimitLabel() const { return m_column.next ? m_column.next->label : QString(); }
bool SignColumnModel::overtakingHgv() const { return m_column.overtaking && m_column.overtaking->hgv; }

double SignColumnModel::overtakingOpacity() const
{
    // Full opacity also when there is no zone at all; only a zone outside its hours is dimmed.
    return m_column.overtaking && !m_column.overtaking->active ? navsigns::kInactiveOpacity : 1.0;
}

QString SignColumnModel::overtakingLabel() const { return m_column.overtaking ? m_column.overtaking->label : QString(); }
QString SignColumnModel::overtakingSub() const { return m_column.overtaking ? m_column.overtaking->sub : QString(); }
bool SignColumnModel::cameraRedLight() const { return m_column.camera && m_column.camera->redLight; }

int SignColumnModel::cameraLimit() const
{
    // -1 stands for no figure: no camera, a red light camera, or a camera whose limit is unknown.
    return m_column.camera && m_column.camera->limit ? *m_column.camera->limit : -1;
}

QString SignColumnModel::cameraLabel() const { return m_column.camera ? m_column.camera->label : QString(); }

SectionCardModel::SectionCardModel(QObject *parent) : QObject(parent) {}

void SectionCardModel::setController(NavigationController *controller)
{
    follow(this, m_c, m_session, controller);
}

void SectionCardModel::rebuild()
{
    // Cleared first, so that losing the controller or the progress leaves no old card behind.
    m_card.reset();
    if (m_c && m_c->state().progress) {
        const NavState &s = m_c->state();
        m_card = navsigns::sectionCard(*m_c, s.estAlong.value_or(s.progress->along));
    }
    emit updated();
}

// `fromRgba` keeps the alpha of the stored value, which the plain `QColor(QRgb)` constructor would
// ignore. Without a card the colour is an invalid one.
QColor SectionCardModel::color() const { return m_card ? QColor::fromRgba(m_card->colour) : QColor(); }
QString SectionCardModel::icon() const { return m_card ? m_card->icon : QString(); }
QString SectionCardModel::title() const { return m_card ? m_card->title : QString(); }
QString SectionCardModel::subtitle() const { return m_card ? m_card->subtitle : QString(); }

} // namespace corvane::ui
