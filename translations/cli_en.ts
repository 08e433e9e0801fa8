<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>tavrel-cli</name>
    <message>
        <source>缺少 %1 的值</source>
        <translation>missing value for %1</translation>
    </message>
    <message>
        <source>多余的参数 %1</source>
        <translation>unexpected argument %1</translation>
    </message>
    <message>
        <source>未知选项 %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>%1；用法见 %2</source>
        <translation>%1; %2 shows the usage</translation>
    </message>
    <message>
        <source>请选择设备盘符</source>
        <translation>Please choose the device&apos;s drive</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] download --device DIR (--all | NAME...)
  把当天的黑名单放到设备上，各名单同时下载。每个名单的最终状态输出到标准输出：
  NAME、制表符、下载成功|下载失败|更新失败。SIGINT 或 SIGTERM 停止尚在进行的名单
  （设备保留原有的名单），退出状态为 130 或 143。
  NAME：Escapee Suspect BDQCar SuspectCar Investigate Drug Petition Important
</source>
        <translation>usage: tavrel-cli [--config FILE] download --device DIR (--all | NAME...)
  Brings the day&apos;s blacklists onto the device, all lists at once. Each list&apos;s final status
  goes to stdout as NAME, a tab and the status. SIGINT or SIGTERM stops the lists still
  running (the device keeps their old copies) and ends with status 130 or 143.
  NAME: Escapee Suspect BDQCar SuspectCar Investigate Drug Petition Important
</translation>
    </message>
    <message>
        <source>未知的名单 %1</source>
        <translation>unknown list %1</translation>
    </message>
    <message>
        <source>请写出名单，或使用 --all</source>
        <translation>name the lists or give --all</translation>
    </message>
    <message>
        <source>未找到黑名单目录，请确认设备上是否已正确安装了程序</source>
        <translation>Blacklist folder not found, please make sure the program is installed on the device</translation>
    </message>
    <message>
        <source>已标记</source>
        <translation>marked</translation>
    </message>
    <message>
        <source>已删除</source>
        <translation>deleted</translation>
    </message>
    <message>
        <source>未改动</source>
        <translation>unchanged</translation>
    </message>
    <message>
        <source>服务器已接受</source>
        <translation>accepted</translation>
    </message>
    <message>
        <source>未知原因（%1）</source>
        <translation>Unknown reason (%1)</translation>
    </message>
    <message>
        <source>尚无上传记录（%1）</source>
        <translation>No uploads recorded yet (%1)</translation>
    </message>
    <message>
        <source>无法打开上传日志：%1</source>
        <translation>cannot open the upload journal: %1</translation>
    </message>
    <message>
        <source>返回 &quot;%1&quot;</source>
        <translation>answer &quot;%1&quot;</translation>
    </message>
    <message>
        <source>上传日志 %1 未能读到末尾</source>
        <translation>the upload journal %1 could not be read to its end</translation>
    </message>
    <message>
        <source>跳过了 %1 行无法读取的内容</source>
        <translation>%1 unreadable lines skipped</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] service-info
  显示网络服务提供的客服电话；调用失败时不显示任何内容。
</source>
        <translation>usage: tavrel-cli [--config FILE] service-info
  Prints the customer-service line from the web service; nothing when the call fails.
</translation>
    </message>
    <message>
        <source>未知命令 %1</source>
        <translation>unknown command %1</translation>
    </message>
    <message>
        <source>设置文件 %1 所在的文件夹不存在或不可写入</source>
        <translation>the folder of the settings file %1 does not exist or cannot be written</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] pending --device DIR --kind KIND
  列出设备上等待上传的 KIND 记录，列表顶端的在前，每行一条，各列以制表符分隔
  （列中的制表符、回车、换行和反斜杠写作 \t、\r、\n 和 \\，其他控制字符写作 \xHH）。
  KIND：car | person | article | check-person | check-car
</source>
        <translation>usage: tavrel-cli [--config FILE] pending --device DIR --kind KIND
  Lists the records of KIND on the device that wait for upload, top of the list first,
  one a line, columns separated by tabs (tab, CR, LF and backslash inside a column are
  written \t, \r, \n and \\, other control characters \xHH).
  KIND: car | person | article | check-person | check-car
</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] upload --device DIR --kind KIND [--id ID]
  列出等待上传的 KIND 记录，然后逐条上传，遇到第一条未被服务器接受的记录即停止；
  使用 --id 时只上传这一条等待上传的记录。说明记录失败的原因，以及之后仍在等待
  上传的记录数。
  KIND：car | person | article | check-person | check-car
</source>
        <translation>usage: tavrel-cli [--config FILE] upload --device DIR --kind KIND [--id ID]
  Lists the waiting records of KIND, then uploads them one by one, stopping at the first
  one the server does not accept; with --id, uploads that one waiting record only. Says
  why a record failed, and how many records are still waiting afterwards.
  KIND: car | person | article | check-person | check-car
</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] show --device DIR --kind KIND --id ID
  显示等待上传的记录 ID 上传时发送的 JSON 文档，但不发送。
</source>
        <translation>usage: tavrel-cli [--config FILE] show --device DIR --kind KIND --id ID
  Prints the JSON document the waiting record ID would be sent as, without sending it.
</translation>
    </message>
    <message>
        <source>正在上传(%1/%2)...</source>
        <translation>Uploading (%1/%2)...</translation>
    </message>
    <message>
        <source>警告：上传日志 %1 无法写入</source>
        <translation>warning: the upload journal %1 cannot be written</translation>
    </message>
    <message>
        <source>--kind 须为 car、person、article、check-person、check-car 之一</source>
        <translation>--kind must be one of car, person, article, check-person, check-car</translation>
    </message>
    <message>
        <source>缺少 --id</source>
        <translation>--id is required</translation>
    </message>
    <message>
        <source>未找到数据库文件，请确认设备与电脑已连接好</source>
        <translation>Database file not found, please make sure the device is connected to the computer</translation>
    </message>
    <message>
        <source>共 0 条未上传信息</source>
        <translation>0 records waiting for upload</translation>
    </message>
    <message>
        <source>记录 %1：%2</source>
        <translation>Record %1: %2</translation>
    </message>
    <message>
        <source>没有未上传记录%1</source>
        <translation>No records waiting for upload (%1)</translation>
    </message>
    <message>
        <source>无未上传%1</source>
        <translation>Nothing waiting for upload (%1)</translation>
    </message>
    <message>
        <source>仍有 %1 条%2等待上传</source>
        <translation>%1 still waiting for upload (%2)</translation>
    </message>
    <message>
        <source>无法重新查询等待上传的%1</source>
        <translation>Could not list the waiting records again (%1)</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] journal [--since DAY] [--until DAY] [--kind KIND]
                                       [--result RESULT] [--newest-first]
  显示上传日志（桌面程序和本命令对每条记录的每次上传），最早的在前：时间、类别、
  记录号、服务器的返回值（-9：未发送，或调用未完成）、设备上的处理，失败时还有原因。
  DAY：YYYYMMDD 或 YYYY-MM-DD；--since 为显示的第一天，--until 为最后一天。
  KIND：car | person | article | check-person | check-car
  RESULT：accepted（已接受并在设备上标记或删除）| refused（服务器未接受）|
          failed（未发送，或调用未完成）| accepted-not-marked（已接受，但设备上
          仍为等待上传；之后已补记的不在其列）
  --newest-first  最新的在前。
</source>
        <translation>usage: tavrel-cli [--config FILE] journal [--since DAY] [--until DAY] [--kind KIND]
                                       [--result RESULT] [--newest-first]
  Prints the upload journal (every record attempt of the desktop program and of this
  command), oldest first: time, kind, record id, the server&apos;s answer (-9: not sent, or
  the call did not complete), what happened on the device, and why when it failed.
  DAY: YYYYMMDD or YYYY-MM-DD; --since is the first day shown, --until the last.
  KIND: car | person | article | check-person | check-car
  RESULT: accepted (accepted, and marked or deleted on the device) | refused (the server
          did not accept it) | failed (not sent, or the call did not complete) |
          accepted-not-marked (accepted, but still waiting on the device; not those
          settled since)
  --newest-first  newest first.
</translation>
    </message>
    <message>
        <source>%1 须为日期，如 20261215 或 2026-12-15</source>
        <translation>%1 takes a day as YYYYMMDD or YYYY-MM-DD</translation>
    </message>
    <message>
        <source>--result 须为 accepted、refused、failed、accepted-not-marked 之一</source>
        <translation>--result must be one of accepted, refused, failed, accepted-not-marked</translation>
    </message>
    <message>
        <source>设备 %1（%2）</source>
        <translation>Device %1 (%2)</translation>
    </message>
    <message>
        <source>%1：%2 条等待上传</source>
        <translation>%1: %2 waiting for upload</translation>
    </message>
    <message>
        <source>%1：无法得知等待上传的记录数：%2</source>
        <translation>%1: the number waiting for upload cannot be read: %2</translation>
    </message>
    <message>
        <source>黑名单 %1：设备上没有</source>
        <translation>Blacklist %1: not on the device</translation>
    </message>
    <message>
        <source>黑名单 %1：%2，%3 字节，今日</source>
        <translation>Blacklist %1: %2, %3 bytes, today&apos;s</translation>
    </message>
    <message>
        <source>黑名单 %1：%2，%3 字节，非今日</source>
        <translation>Blacklist %1: %2, %3 bytes, not today&apos;s</translation>
    </message>
    <message>
        <source>共 %1 条等待上传；黑名单 %2/%3 为今日的</source>
        <translation>%1 waiting for upload in all; blacklists today&apos;s: %2/%3</translation>
    </message>
    <message>
        <source>共 %1 条等待上传，另有 %2 类无法得知；黑名单 %3/%4 为今日的</source>
        <translation>%1 waiting for upload in all, kinds unknown: %2; blacklists today&apos;s: %3/%4</translation>
    </message>
    <message>
        <source>正在上传%1(%2/%3)...</source>
        <translation>Uploading %1 (%2/%3)...</translation>
    </message>
    <message>
        <source>%1：已上传 %2 条</source>
        <translation>%1: %2 uploaded</translation>
    </message>
    <message>
        <source>%1：已上传 %2 条，未完成：%3</source>
        <translation>%1: %2 uploaded, not finished: %3</translation>
    </message>
    <message>
        <source>无等待上传的记录</source>
        <translation>Nothing waiting for upload</translation>
    </message>
    <message>
        <source>已上传 %1 条</source>
        <translation>%1 uploaded</translation>
    </message>
    <message>
        <source>已上传 %1/%2 条：%3</source>
        <translation>%1 of %2 uploaded: %3</translation>
    </message>
    <message>
        <source>已上传 %1/%2 条，停在记录 %3：%4</source>
        <translation>%1 of %2 uploaded, stopped at record %3: %4</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>未找到手持设备：请用数据线连接手持设备，或用 --device DIR 指明设备所在的文件夹</source>
        <translation>no handheld found: connect one with its cable, or name its folder with --device DIR</translation>
    </message>
    <message>
        <source>设备：%1（%2）</source>
        <translation>Device: %1 (%2)</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] COMMAND [OPTIONS]

命令：
  service-info                          显示客服电话
  pending  --device DIR --kind KIND     列出等待上传的记录
  upload   --device DIR --kind KIND [--id ID]  上传等待上传的记录（或其中一条）
  show     --device DIR --kind KIND --id ID    显示一条记录上传时发送的文档
  journal  [--since DAY] [--until DAY] [--kind KIND]
           [--result RESULT] [--newest-first]  显示上传日志
  download --device DIR (--all | NAME...)  把当天的黑名单放到设备上
  status   [--device DIR] [--json]      显示等待上传的记录数和黑名单是否为今日的
  sync     [--device DIR]               上传全部等待上传的记录，同时下载全部黑名单

KIND：car | person | article | check-person | check-car
--config FILE  设置文件（不存在时按默认值创建）；默认为程序旁的
               config.ini，安装后为 ~/.config/tavrel/config.ini
-h, --help     显示本说明；跟在命令后时显示该命令的说明
--version      显示版本
</source>
        <translation>usage: tavrel-cli [--config FILE] COMMAND [OPTIONS]

commands:
  service-info                          print the customer-service line
  pending  --device DIR --kind KIND     list the records waiting for upload
  upload   --device DIR --kind KIND [--id ID]  upload the waiting records (or one)
  show     --device DIR --kind KIND --id ID    print the document a record is sent as
  journal  [--since DAY] [--until DAY] [--kind KIND]
           [--result RESULT] [--newest-first]  print the upload journal
  download --device DIR (--all | NAME...)  put the day&apos;s blacklists on the device
  status   [--device DIR] [--json]      print what waits for upload and whether the
                                        blacklists are today&apos;s
  sync     [--device DIR]               upload every waiting record and fetch every
                                        blacklist

KIND: car | person | article | check-person | check-car
--config FILE  the settings file (created with its defaults when missing);
               default config.ini beside the executable, or
               ~/.config/tavrel/config.ini once installed
-h, --help     show this text; with a command, that command&apos;s
--version      show the version
</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] status [--device DIR] [--json]
  显示设备上每类等待上传的记录数，以及每个黑名单在设备上的日期、大小和是否为今日的，
  不改动设备；不写 --device 时显示插在这台电脑上的每一台手持设备。--json 为每台设备
  输出一行 JSON 供监控脚本读取，键名在任何语言下都相同：
  device、label、today、kinds（按 KIND：waiting、reason）、lists（按 NAME：present、
  size、modified、today）；reason 为 null，或为原因的代码及其值（code、cause 等）和
  text（原因的文字）。
  退出状态：0 已得出结果；1 有设备的数据库都无法读取，或没有插着的手持设备；2 用法错误
  或 --device 指的设备不可用。
</source>
        <translation>usage: tavrel-cli [--config FILE] status [--device DIR] [--json]
  Prints how many records of each kind wait for upload on the device, and each
  blacklist&apos;s date and size on the device and whether it is today&apos;s; changes nothing.
  Without --device, every handheld plugged into this computer, one after the other.
  --json prints one line of JSON per device for monitoring scripts, with the same keys in
  every language: device, label, today, kinds (by KIND: waiting, reason), lists (by NAME:
  present, size, modified, today); reason is null, or the reason&apos;s code and values
  (code, cause, ...) with its text.
  Exit status: 0 done; 1 none of a device&apos;s databases could be read, or no handheld is
  plugged in; 2 bad usage or no usable device at --device.
</translation>
    </message>
    <message>
        <source>用法：tavrel-cli [--config FILE] sync [--device DIR]
  一次完成下班前的同步，与桌面程序的设备同步窗口相同：依次上传 car、person、article、
  check-person、check-car 的全部等待上传的记录（每类遇到第一条未被服务器接受的记录即停止，
  下一类照常进行），同时下载当天的八个黑名单。不写 --device 时依次同步插在这台电脑上的
  每一台手持设备。进度输出到标准错误；每类和每个名单的结果（失败时含原因）、一行总结，
  以及每个未完成的原因各一句，输出到标准输出。
  退出状态：0 每类都已全部上传且每个名单都已下载成功；1 有未完成的类或名单，或没有插着的
  手持设备；2 用法错误或 --device 指的设备不可用；SIGHUP、SIGINT 或 SIGTERM 让正在上传的
  记录得到答复和标记、停止尚在进行的名单（设备保留原有的名单），退出状态为 129、130 或 143。
</source>
        <translation>usage: tavrel-cli [--config FILE] sync [--device DIR]
  The end-of-shift sync in one step, as the desktop program&apos;s sync window runs it: the
  waiting records of car, person, article, check-person and check-car uploaded in that
  order (each kind stops at its first record the server does not accept; the next kind
  goes on), and meanwhile the day&apos;s eight blacklists fetched at once. Without --device,
  every handheld plugged into this computer, one after the other. Progress goes to
  stderr; each kind&apos;s and each list&apos;s result (with the reason when it failed), a summary
  line and one sentence per cause of what did not end well go to stdout.
  Exit status: 0 every kind uploaded whole and every list downloaded; 1 a kind or a list
  did not end well, or no handheld is plugged in; 2 bad usage or no usable device at
  --device; on SIGHUP, SIGINT or SIGTERM the record in flight gets its answer and its
  mark, the lists still running stop (the device keeps their old copies) and the status
  is 129, 130 or 143.
</translation>
    </message>
</context>
</TS>
