#pragma once

#include <QVariant>
#include <optional>

namespace melvaro {

// Implemented by every control the runtime creates: the kind-specific
// properties, by the index numbers of prop::<Kind>. The common properties
// (0 to 7) of widgets are handled by the runtime itself.
class PropertyTarget {
public:
    virtual ~PropertyTarget() = default;
    // False when the index is not a property of this kind.
    virtual bool writeProperty(int index, const QVariant& value) = 0;
    virtual std::optional<QVariant> readProperty(int index) const = 0;
};

} // namespace melvaro
