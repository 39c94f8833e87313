#pragma once

#include <QObject>

namespace vorn {

// A small form state whose setters tell one `changed` signal, and only when a value really changed.
class VornFormState : public QObject {
    Q_OBJECT
public:
    explicit VornFormState(QObject *parent = nullptr) : QObject(parent) {}

signals:
    void changed();

protected:
    template <class T> void set(T &member, const T &value)
    {
        if (member != value) {
            member = value;
            emit changed();
        }
    }
};

} // namespace vorn
