// The name of the widget property that carries a control's id, so that the
// window's children can be told apart by id, as the shell knows them.

#ifndef TEXTREEL_PLATFORM_QT_WIDGET_IDS_H_
#define TEXTREEL_PLATFORM_QT_WIDGET_IDS_H_

namespace textreel::platform {

inline constexpr char kControlIdProperty[] = "textreelControlId";

}  // namespace textreel::platform

#endif  // TEXTREEL_PLATFORM_QT_WIDGET_IDS_H_
