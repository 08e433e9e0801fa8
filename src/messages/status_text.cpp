/*
 * Turns a Status into one sentence. Its code indexes a table of translatable templates, and each
 * entry carries a string of letters that says which fields of the Status fill the placeholders.
 * StatusText gets one value per letter from Value, fills the template, then appends the details
 * the template has no place for. A cause is a Status too, so StatusText and Value call each other
 * down the chain of causes. Paths, answers, hosts and record ids pass through ShownValue on their
 * way into the sentence.
 */
#include "status_text.h"

#include <array>
#include <cstring>

#include "devicedb/sqlite_db.h"
#include "job_texts.h"
#include "util/text.h"

namespace tavrel {

namespace {

// Must stay the same as the first argument of the QT_TRANSLATE_NOOP marks below, because the texts
// are extracted for translation under that context.
constexpr const char* kContext = "Status";

// The values a text takes, in the order of its placeholders: p path, s SQLite code, h HTTP
// status, a answer, e errno, n number, l limit, o host, r record, k kind, c cause; N and L are
// the number and the limit as byte sizes.
struct StatusTemplate {
  // Repeats the entry's own position, so that InOrder can check it; the lookup itself goes by
  // index.
  StatusCode code;
  // The source text, which is also the key that StatusText hands to tr.
  const char* text;
  // The first letter fills %1, the second %2, wherever they stand in the sentence: "on" for
  // kConnectTimedOut puts the host in %1 and the milliseconds in %2, though the Chinese text names
  // %2 first.
  const char* values;
};

// In the order of the enum.
constexpr std::array<StatusTemplate, static_cast<std::size_t>(StatusCode::kLast) + 1> kTexts = {{
    {StatusCode::kOk, "", ""},
    {StatusCode::kNoMemory, QT_TRANSLATE_NOOP("Status", "内存不足"), ""},

    {StatusCode::kFileMissing, QT_TRANSLATE_NOOP("Status", "文件不存在：%1"), "p"},
    {StatusCode::kFileNotRegular, QT_TRANSLATE_NOOP("Status", "不是普通文件：%1"), "p"},
    {StatusCode::kFileOutsideDevice, QT_TRANSLATE_NOOP("Status", "文件不在设备上：%1"), "p"},
    {StatusCode::kFileTooLarge, QT_TRANSLATE_NOOP("Status", "文件过大：%1"), "p"},
    {StatusCode::kFileUnreadable, QT_TRANSLATE_NOOP("Status", "文件无法读取：%1"), "p"},

    {StatusCode::kDatabaseUnopenable, QT_TRANSLATE_NOOP("Status", "数据库无法打开：%1"), "p"},
    {StatusCode::kDatabaseReadOnly, QT_TRANSLATE_NOOP("Status", "设备数据库只能读取，不能写入：%1"), "p"},
    {StatusCode::kDatabaseChangeFailed, QT_TRANSLATE_NOOP("Status", "设备数据库未能修改（%1）"), "s"},
    {StatusCode::kRowNotChanged, QT_TRANSLATE_NOOP("Status", "该行未被修改"), ""},
    {StatusCode::kMarkReachedOtherRows, QT_TRANSLATE_NOOP("Status", "设备数据库同时改动了其他行（共 %1 行）"), "n"},
    {StatusCode::kNoChangeToCommit, QT_TRANSLATE_NOOP("Status", "没有待提交的修改"), ""},
    {StatusCode::kRecordNotWaiting, QT_TRANSLATE_NOOP("Status", "设备上没有等待上传的这条记录"), ""},
    {StatusCode::kRecordUnreadable, QT_TRANSLATE_NOOP("Status", "记录无法读取（%1）"), "s"},
    {StatusCode::kPhotoUnreadable, QT_TRANSLATE_NOOP("Status", "照片无法读取：%1"), "p"},
    {StatusCode::kPhotoChanged, QT_TRANSLATE_NOOP("Status", "照片在读取时被改动：%1"), "p"},
    {StatusCode::kDeviceIdentityUnreadable, QT_TRANSLATE_NOOP("Status", "设备标识无法读取"), ""},

    {StatusCode::kLockFolderUnmakeable, QT_TRANSLATE_NOOP("Status", "无法建立上传锁的文件夹 %1（%2）"), "pe"},
    {StatusCode::kLockFolderNotOwn, QT_TRANSLATE_NOOP("Status", "上传锁的文件夹不属于当前用户：%1"), "p"},
    {StatusCode::kLockUnmakeable, QT_TRANSLATE_NOOP("Status", "无法建立上传锁 %1（%2）"), "pe"},
    {StatusCode::kLockUntakeable, QT_TRANSLATE_NOOP("Status", "无法取得上传锁 %1（%2）"), "pe"},
    {StatusCode::kLockHeldElsewhere, QT_TRANSLATE_NOOP("Status", "另一个上传正在使用 %1"), "p"},

    {StatusCode::kNoServerAddress, QT_TRANSLATE_NOOP("Status", "服务器地址不可用：\"%1\""), "o"},
    {StatusCode::kAddressUnresolved, QT_TRANSLATE_NOOP("Status", "无法解析地址 %1"), "o"},
    {StatusCode::kConnectionRefused, QT_TRANSLATE_NOOP("Status", "%1 拒绝了连接"), "o"},
    {StatusCode::kNoConnection, QT_TRANSLATE_NOOP("Status", "无法连接到 %1"), "o"},
    {StatusCode::kConnectTimedOut, QT_TRANSLATE_NOOP("Status", "%2 毫秒内未能连接到 %1"), "on"},
    {StatusCode::kSendTimedOut, QT_TRANSLATE_NOOP("Status", "发送请求时超时，服务器没有响应"), ""},
    {StatusCode::kSendClosed, QT_TRANSLATE_NOOP("Status", "发送请求时服务器关闭了连接"), ""},
    {StatusCode::kSendFailed, QT_TRANSLATE_NOOP("Status", "发送请求时连接出错"), ""},
    {StatusCode::kAnswerTimedOut, QT_TRANSLATE_NOOP("Status", "等待应答时超时，服务器没有响应"), ""},
    {StatusCode::kAnswerClosed, QT_TRANSLATE_NOOP("Status", "等待应答时服务器关闭了连接"), ""},
    {StatusCode::kAnswerFailed, QT_TRANSLATE_NOOP("Status", "等待应答时连接出错"), ""},
    {StatusCode::kStopped, QT_TRANSLATE_NOOP("Status", "已停止"), ""},
    {StatusCode::kBadSoapAction, QT_TRANSLATE_NOOP("Status", "SOAPAction 无效"), ""},
    {StatusCode::kAnswerHeadTooLong, QT_TRANSLATE_NOOP("Status", "服务器应答的头部过长"), ""},
    {StatusCode::kAnswerBodyTooLong, QT_TRANSLATE_NOOP("Status", "服务器应答的内容过长"), ""},
    {StatusCode::kBadStatusLine, QT_TRANSLATE_NOOP("Status", "服务器应答的状态行无效"), ""},
    {StatusCode::kBadChunk, QT_TRANSLATE_NOOP("Status", "服务器应答的分块格式无效"), ""},
    {StatusCode::kBadTrailer, QT_TRANSLATE_NOOP("Status", "服务器应答的尾部字段无效"), ""},
    {StatusCode::kBadContentLength, QT_TRANSLATE_NOOP("Status", "服务器应答的 Content-Length 无效"), ""},
    {StatusCode::kConflictingContentLength, QT_TRANSLATE_NOOP("Status", "服务器应答的 Content-Length 互相矛盾"), ""},
    {StatusCode::kEndedInBody, QT_TRANSLATE_NOOP("Status", "连接在应答内容中途断开"), ""},
    {StatusCode::kEndedBeforeAnswer, QT_TRANSLATE_NOOP("Status", "连接在服务器应答之前断开"), ""},
    {StatusCode::kEmptyAnswer, QT_TRANSLATE_NOOP("Status", "服务器返回 HTTP 200，但应答内容为空"), ""},
    {StatusCode::kTooManyRedirects, QT_TRANSLATE_NOOP("Status", "重定向次数过多"), ""},
    {StatusCode::kRedirectWithoutLocation, QT_TRANSLATE_NOOP("Status", "重定向没有可用的目标地址"), ""},
    {StatusCode::kRedirectToOtherHost, QT_TRANSLATE_NOOP("Status", "不跟随到其他主机（%1）的重定向"), "o"},
    {StatusCode::kHttpStatus, QT_TRANSLATE_NOOP("Status", "服务器返回 HTTP %1"), "h"},
    {StatusCode::kNotSoapAnswer, QT_TRANSLATE_NOOP("Status", "应答不是该操作的 SOAP 应答"), ""},
    {StatusCode::kNetworkStartupFailed, QT_TRANSLATE_NOOP("Status", "Windows 套接字初始化失败。"), ""},

    {StatusCode::kDownloadEmpty, QT_TRANSLATE_NOOP("Status", "服务器返回的内容为空"), ""},
    {StatusCode::kDownloadShort, QT_TRANSLATE_NOOP("Status", "下载的内容不完整"), ""},
    {StatusCode::kDownloadTooLarge, QT_TRANSLATE_NOOP("Status", "内容超过 %1 字节，设备无法容纳"), "n"},
    {StatusCode::kDownloadStalled, QT_TRANSLATE_NOOP("Status", "%1 秒内没有收到数据"), "n"},
    {StatusCode::kDownloadWriteFailed, QT_TRANSLATE_NOOP("Status", "无法写入本地文件（%1）"), "e"},
    {StatusCode::kDownloadFailed, QT_TRANSLATE_NOOP("Status", "下载出错（%1）"), "a"},
    {StatusCode::kNotADatabase, QT_TRANSLATE_NOOP("Status", "不是完整的数据库"), ""},
    {StatusCode::kDeviceFull, QT_TRANSLATE_NOOP("Status", "设备空间不足：需要 %1，可用 %2"), "NL"},
    {StatusCode::kDeviceFolderGone, QT_TRANSLATE_NOOP("Status", "设备上的文件夹已不可用：%1"), "p"},
    {StatusCode::kDeviceWriteFailed, QT_TRANSLATE_NOOP("Status", "无法写入设备：%1（%2）"), "pe"},

    {StatusCode::kNotSentDatabaseUnwritable, QT_TRANSLATE_NOOP("Status", "设备数据库不可写，未上传：%1"), "c"},
    {StatusCode::kNotSentIdentityUnreadable, QT_TRANSLATE_NOOP("Status", "设备标识未能读取，未上传：%1"), "c"},
    {StatusCode::kNotSentNoMemory, QT_TRANSLATE_NOOP("Status", "内存不足，记录未上传"), ""},
    {StatusCode::kNotSentMarkUnwritable, QT_TRANSLATE_NOOP("Status", "设备数据库无法写入标记，未上传：%1"), "c"},
    {StatusCode::kNotSentRecordUnreadable, QT_TRANSLATE_NOOP("Status", "记录未能读取，未上传：%1"), "c"},
    {StatusCode::kNotSentMarkRefused, QT_TRANSLATE_NOOP("Status", "设备数据库拒绝了标记，未上传：%1"), "c"},
    {StatusCode::kNotSentPhotoUnreadable, QT_TRANSLATE_NOOP("Status", "照片未能读取，未上传：%1"), "c"},
    {StatusCode::kCallIncomplete, QT_TRANSLATE_NOOP("Status", "服务器未完成调用：%1"), "c"},
    {StatusCode::kServerRefusedEmpty, QT_TRANSLATE_NOOP("Status", "服务器未接受该记录，返回空结果"), ""},
    {StatusCode::kServerRefused, QT_TRANSLATE_NOOP("Status", "服务器未接受该记录，返回 \"%1\""), "a"},
    {StatusCode::kSentNotMarked, QT_TRANSLATE_NOOP("Status", "记录已上传到服务器，但未能在设备上标记为已上传：%1"), "c"},
    {StatusCode::kSentNotDeleted, QT_TRANSLATE_NOOP("Status", "记录已上传到服务器，但未能从设备上删除：%1"), "c"},
    {StatusCode::kAnotherUpload, QT_TRANSLATE_NOOP("Status", "另一个上传正在进行（同一设备的%1），本次未上传"), "k"},
    {StatusCode::kUploadLockUnconfirmed, QT_TRANSLATE_NOOP("Status", "未能确认没有另一个上传在进行，未上传：%1"), "c"},
    {StatusCode::kStoppedNothingSent, QT_TRANSLATE_NOOP("Status", "已停止，未上传"), ""},
    {StatusCode::kStoppedAfterMarked, QT_TRANSLATE_NOOP("Status", "已停止；记录 %1 已上传并标记"), "r"},
    {StatusCode::kStoppedAfterDeleted, QT_TRANSLATE_NOOP("Status", "已停止；记录 %1 已上传并从设备删除"), "r"},
    {StatusCode::kDatabaseHeldByUpload, QT_TRANSLATE_NOOP("Status", "另一个上传长时间占用设备数据库，未上传"), ""},
    {StatusCode::kJournalUnwritable, QT_TRANSLATE_NOOP("Status", "上传日志无法写入 %1：%2；为避免重复上传，本次未上传"), "pe"},
    {StatusCode::kJournalBusy, QT_TRANSLATE_NOOP("Status", "上传日志无法写入 %1：另一个程序长时间占用；为避免重复上传，本次未上传"), "p"},
    {StatusCode::kDeviceIdentityMissing, QT_TRANSLATE_NOOP("Status", "无法读取设备身份（user.db3）：记录未上传"), ""},
}};

// StatusText uses a code's value as the index into kTexts, so an entry out of place would give
// another fault's sentence. Checked at compile time, this finds a forgotten entry too: the array's
// last element would be zero-initialised, and its code 0 would not match its index.
constexpr bool InOrder() {
  for (std::size_t i = 0; i < kTexts.size(); ++i) {
    if (static_cast<std::size_t>(kTexts[i].code) != i) return false;
  }
  return true;
}
static_assert(InOrder());

// An errno as its symbolic name ("EACCES"): a value, like an SQLite code name, whatever the
// language.
std::string ErrnoName(int error) {
  // glibc returns null for a number it has no name for; 9999 then reads "errno 9999".
  if (const char* name = strerrorname_np(error)) return name;
  return "errno " + std::to_string(error);
}

// The longest value a sentence carries: a server or a device decides what a value holds.
constexpr std::size_t kLongestValue = 300;

}  // namespace

// Without a control or a bidi format character, which could make the line read as something else.
std::string ShownValue(const std::string& value) {
  std::string shown;
  std::size_t chars = 0;
  for (std::size_t i = 0; i < value.size();) {
    // DecodeNextUtf8 moves i past the character, so the bytes from start to i are that character
    // as it came and can be copied unchanged.
    const std::size_t start = i;
    const char32_t c = DecodeNextUtf8(value, &i);
    // The limit counts characters, not bytes: a value of exactly 300 is shown whole, and a 301st
    // character is replaced, with all that follows it, by "…".
    if (++chars > kLongestValue) return shown + "…";
    // The two ranges are the C0 controls, line feed and tab among them, and DEL with the C1
    // controls. Catching the line feed is what keeps a value on one line.
    const bool hidden = c < 0x20 || (c >= 0x7F && c < 0xA0) || IsLayoutControl(c);
    // Replaced and not dropped, so that the reader sees something stood there. A byte sequence
    // that is not UTF-8 decodes to U+FFFD and ends up here as well.
    if (hidden || c == 0xFFFD) shown += "\xEF\xBF\xBD";  // U+FFFD
    else shown.append(value, start, i - start);
  }
  return shown;
}

namespace {

std::string Shown(const std::string& value) { return ShownValue(value); }

// A URL as people read it: "%E9%BB%91%E5%90%8D%E5%8D%95" is "黑名单". Left as it is where its
// escapes do not make whole UTF-8 text.
std::string DecodedUrl(const std::string& url) {
  // The value of a hex digit, or -1 for another character, which the loop tests before it combines
  // two digits.
  const auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  for (std::size_t i = 0; i < url.size(); ++i) {
    // The bound keeps both digits inside the text, so a "%" or "%4" at the very end is copied as
    // it stands. "%E9" gives 14 * 16 + 9 = 233, the byte 0xE9; the loop's own ++i then steps past
    // the last digit.
    if (url[i] == '%' && i + 2 < url.size() && hex(url[i + 1]) >= 0 && hex(url[i + 2]) >= 0) {
      decoded.push_back(static_cast<char>(hex(url[i + 1]) * 16 + hex(url[i + 2])));
      i += 2;
    } else {
      decoded.push_back(url[i]);
    }
  }
  // The bytes are checked once all are decoded, since one character can span several escapes. A
  // single bad sequence gives back the whole URL: "%FF" stays "%FF".
  for (std::size_t i = 0; i < decoded.size();) {
    if (DecodeNextUtf8(decoded, &i) == 0xFFFD) return url;
  }
  return decoded;
}

// A sentence going on after a colon: "No connection to …" becomes "no connection to …"; a
// name ("HTTP", "SQLITE_BUSY") and a text that does not start with a Latin letter stay as they are.
std::string Continued(std::string text) {
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// The text for one letter of StatusTemplate::values. For 'c' it calls StatusText on the cause,
// which may come back here for that cause's own letters, so a chain of causes nests inside one
// sentence.
std::string Value(char kind, const Status& status, const Translate& tr) {
  switch (kind) {
    case 'p': return Shown(status.path());
    case 's': return SqliteCodeName(status.sqlite());
    case 'h': return std::to_string(status.http());
    case 'a': return Shown(status.answer());
    case 'e': return ErrnoName(status.sysErrno());
    case 'n': return std::to_string(status.number());
    case 'l': return std::to_string(status.limit());
    case 'N': return ByteSizeText(status.number(), tr);
    case 'L': return ByteSizeText(status.limit(), tr);
    // Decoded first and cleaned after: "%0A" becomes a line feed only in DecodedUrl, and Shown has
    // to see it to replace it.
    case 'o': return Shown(DecodedUrl(status.host()));
    case 'r': return Shown(status.record());
    case 'k': return KindText(status.kind(), tr);
    // A template that expects a cause still gets a value when there is none, an empty one, so the
    // values stay in step with the letters.
    case 'c': return status.cause() ? Continued(StatusText(*status.cause(), tr)) : std::string();
    default: return {};
  }
}

// Two parts of one reason, the second saying more about the first.
std::string Joined(const std::string& first, const std::string& second, const Translate& tr) {
  // The colon is part of a translated text, so that each language can use its own punctuation.
  return Fill(tr(kContext, QT_TRANSLATE_NOOP("Status", "%1：%2")), {first, second});
}

}  // namespace

std::string StatusText(const Status& status, const Translate& tr) {
  const auto index = static_cast<std::size_t>(status.code());
  // A code beyond the table gives "" just as success does. Leaving here also keeps the steps below
  // from joining details to an empty sentence.
  if (status.ok() || index >= kTexts.size()) return {};
  const StatusTemplate& entry = kTexts[index];
  std::vector<std::string> values;
  for (const char* v = entry.values; *v != '\0'; ++v) values.push_back(Value(*v, status, tr));
  std::string text = Fill(tr(kContext, entry.text), values);
  // A fault's own words, a code or path, or a cause the text has no place for, follow it.
  const auto placed = [&entry](char v) { return std::strchr(entry.values, v) != nullptr; };
  // Other codes show their answer only where their letters include 'a'; it is not appended for
  // them.
  if (status.code() == StatusCode::kHttpStatus && !status.answer().empty()) {
    text = Joined(text, Shown(status.answer()), tr);
  }
  // Zero or empty means there is no such detail, and placed keeps one that the sentence already
  // holds from being said twice. Example: kPhotoUnreadable with a path and errno EACCES has its
  // path in %1, so only "EACCES" is joined on after it.
  if (status.sqlite() != 0 && !placed('s')) text = Joined(text, SqliteCodeName(status.sqlite()), tr);
  if (!status.path().empty() && !placed('p')) text = Joined(text, Shown(status.path()), tr);
  if (status.sysErrno() != 0 && !placed('e')) text = Joined(text, ErrnoName(status.sysErrno()), tr);
  // The cause goes last because it is a sentence of its own, which can bring further details and
  // causes with it.
  if (status.cause() && !placed('c')) {
    text = Joined(text, Continued(StatusText(*status.cause(), tr)), tr);
  }
  return text;
}

std::string ByteSizeText(std::int64_t bytes, const Translate& tr) {
  if (bytes < 1024) {
    return Fill(tr(kContext, QT_TRANSLATE_NOOP("Status", "%1 字节")), {std::to_string(bytes)});
  }
  // Whole kilobytes, rounded down: 393216 bytes are "384 KB", and 2047 bytes are "1 KB".
  if (bytes < 1024 * 1024) return std::to_string(bytes / 1024) + " KB";
  // Tenths worked out in integers: the same figure whatever the process's C locale.
  const bool gigabytes = bytes >= std::int64_t{1024} * 1024 * 1024;
  const std::int64_t unit = gigabytes ? std::int64_t{1024} * 1024 * 1024 : 1024 * 1024;
  // Adding half a unit before the division rounds to the nearest tenth. For 3450000 bytes:
  // (34500000 + 524288) / 1048576 is 33, which the next line splits into 33 / 10 and 33 % 10,
  // giving "3.3 MB".
  const std::int64_t tenths = (bytes * 10 + unit / 2) / unit;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) +
         (gigabytes ? " GB" : " MB");
}

}  // namespace tavrel
