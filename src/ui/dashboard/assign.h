#pragma once

namespace corvane::ui::dashboard {

// Sets a property's field; true when the value changed, so the caller repaints or signals.
template<class T>
bool assign(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace corvane::ui::dashboard
