/*
 * Condenses the summaries of the plugged-in devices into one line and a tooltip. A single loop
 * words each device's records and lists and at the same time gathers the total and the worst list
 * state. One device then has its name elided to fit; several are joined side by side, or replaced
 * by the combined figures when the joined text is wider than allowed.
 */
#include "device_hint.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <map>

namespace tavrel::gui {

namespace {

QString Tr(const char* source) { return QCoreApplication::translate("DeviceHint", source); }

// From the best to the worst.
enum class Lists { kToday, kNotToday, kIncomplete };

Lists ListsOf(const DeviceSummary& summary) {
  Lists state = Lists::kToday;
  for (const ListCopy& copy : summary.lists) {
    // A missing list ends the search, being the worst state; one not of today is only remembered,
    // because a missing one may follow. With no lists at all the result is kToday.
    if (!copy.present) return Lists::kIncomplete;
    if (!copy.today) state = Lists::kNotToday;
  }
  return state;
}

QString ListsText(Lists state) {
  switch (state) {
    case Lists::kToday:
      return Tr(QT_TRANSLATE_NOOP("DeviceHint", "黑名单为今日"));
    case Lists::kNotToday:
      return Tr(QT_TRANSLATE_NOOP("DeviceHint", "黑名单非今日"));
    case Lists::kIncomplete:
      break;
  }
  return Tr(QT_TRANSLATE_NOOP("DeviceHint", "黑名单不全"));
}

struct Records {
  int waiting = 0;
  bool unreadable = false;

  void Add(const DeviceSummary& summary) {
    for (const WaitingCount& count : summary.waiting) {
      waiting += count.count;
      unreadable = unreadable || !count.why.ok();
    }
  }
  QString Text() const {
    // A count that could not be read outranks the sum, even when other counts found records.
    if (unreadable) return Tr(QT_TRANSLATE_NOOP("DeviceHint", "待上传记录无法读取"));
    if (waiting > 0) return Tr(QT_TRANSLATE_NOOP("DeviceHint", "%1 条待上传")).arg(waiting);
    return Tr(QT_TRANSLATE_NOOP("DeviceHint", "无待上传记录"));
  }
};

QString Line(const QString& name, const QString& records, const QString& lists) {
  return Tr(QT_TRANSLATE_NOOP("DeviceHint", "设备 %1：%2，%3")).arg(name, records, lists);
}

QString WithRoot(const QString& text, const std::string& root) {
  return Tr(QT_TRANSLATE_NOOP("DeviceHint", "%1（%2）")).arg(text, QString::fromStdString(root));
}

}  // namespace

DeviceHint MakeDeviceHint(const std::vector<HintedDevice>& devices, const QFontMetrics& metrics,
                          int width) {
  if (devices.empty()) return {};
  std::map<std::string, int> uses;
  for (const HintedDevice& device : devices) ++uses[device.label];

  struct Said {
    QString name, records, lists;
  };
  std::vector<Said> said;
  Records together;
  Lists worst = Lists::kToday;
  for (const HintedDevice& device : devices) {
    Records records;
    records.Add(device.summary);
    together.Add(device.summary);
    const Lists lists = ListsOf(device.summary);
    // Relies on the order of the enumerators: a larger value is a worse state.
    worst = std::max(worst, lists);
    const QString name = QString::fromStdString(device.label);
    said.push_back({uses[device.label] > 1 ? WithRoot(name, device.root) : name, records.Text(),
                    ListsText(lists)});
  }

  if (devices.size() == 1) {
    const Said& one = said.front();
    // A long name gives way, so the counts and the lists' state stay readable.
    const int room = width - metrics.horizontalAdvance(Line({}, one.records, one.lists));
    // The room can be negative: with a width of 200 and 230 taken by the rest it is -30, passed on
    // as 0.
    const QString name = metrics.elidedText(one.name, Qt::ElideMiddle, std::max(room, 0));
    return {Line(name, one.records, one.lists), QString::fromStdString(devices.front().root)};
  }
  // Side by side the names say they are devices: "设备" once would not tell whose counts follow.
  QStringList lines, tips;
  for (std::size_t i = 0; i < devices.size(); ++i) {
    lines << Tr(QT_TRANSLATE_NOOP("DeviceHint", "%1：%2，%3"))
                 .arg(said[i].name, said[i].records, said[i].lists);
    // Uses the plain label, since WithRoot appends the root to each line here and said[i].name may
    // already carry it.
    tips << WithRoot(Line(QString::fromStdString(devices[i].label), said[i].records, said[i].lists),
                     devices[i].root);
  }
  QString text = lines.join(Tr(QT_TRANSLATE_NOOP("DeviceHint", "；")));
  if (metrics.horizontalAdvance(text) > width) {
    // The first arg puts the device count in %1; the second then fills the lowest markers left, %2
    // and %3. Two devices with 3 and 5 readable records give one sum of 8.
    text = Tr(QT_TRANSLATE_NOOP("DeviceHint", "%1 台设备：%2，%3"))
               .arg(static_cast<int>(devices.size()))
               .arg(together.Text(), ListsText(worst));
  }
  return {text, tips.join('\n')};
}

}  // namespace tavrel::gui
