<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Jobs</name>
    <message>
        <source>车辆信息</source>
        <translation>Vehicles</translation>
    </message>
    <message>
        <source>人员信息</source>
        <translation>Persons</translation>
    </message>
    <message>
        <source>物品信息</source>
        <translation>Articles</translation>
    </message>
    <message>
        <source>人员核查记录</source>
        <translation>Person checks</translation>
    </message>
    <message>
        <source>车辆核查记录</source>
        <translation>Vehicle checks</translation>
    </message>
    <message>
        <source>共 %1 条未上传%2</source>
        <translation>%2: %1 waiting</translation>
    </message>
    <message>
        <source>上传失败,请重新再试</source>
        <translation>Upload failed, please try again</translation>
    </message>
    <message>
        <source>上传成功,共上传 %1 条%2</source>
        <translation>Upload succeeded, %1 uploaded (%2)</translation>
    </message>
    <message>
        <source>正在下载...</source>
        <translation>Fetching...</translation>
    </message>
    <message>
        <source>正在更新...</source>
        <translation>Updating...</translation>
    </message>
    <message>
        <source>正在清理...</source>
        <translation>Cleaning...</translation>
    </message>
    <message>
        <source>下载成功</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>下载失败</source>
        <translation>Fetch failed</translation>
    </message>
    <message>
        <source>更新失败</source>
        <translation>Update failed</translation>
    </message>
    <message>
        <source>尚未下载</source>
        <translation>Not yet</translation>
    </message>
    <message>
        <source>记录 %1 在上次中断时可能已到达服务器，已重新上传；服务器上可能有两份</source>
        <translation>Record %1 may have reached the server when the last run was cut off; it was uploaded again, so the server may hold it twice</translation>
    </message>
    <message>
        <source>记录 %1 已于 %2 被服务器接收，未重复上传（设备数据可能来自备份）</source>
        <translation>Record %1 was received by the server on %2 and was not uploaded again (the device&apos;s data may come from a backup)</translation>
    </message>
    <message>
        <source>记录 %1 此前已被服务器接受，本次只在设备上补记，未重复发送</source>
        <translation>Record %1 had been accepted by the server before; it was only marked on the device now, not sent again</translation>
    </message>
    <message>
        <source>正在等待同一设备上的另一个上传完成当前记录</source>
        <translation>Waiting for another upload of this device to finish its current record</translation>
    </message>
    <message>
        <source>正在等待同一设备上的另一个上传（%1）完成当前记录</source>
        <translation>Waiting for another upload of this device (%1) to finish its current record</translation>
    </message>
    <message>
        <source>可能重复</source>
        <translation>possible duplicate</translation>
    </message>
</context>
<context>
    <name>Journal</name>
    <message>
        <source>未知原因（%1）</source>
        <translation>Unknown reason (%1)</translation>
    </message>
    <message>
        <source>已上传</source>
        <translation>Uploaded</translation>
    </message>
    <message>
        <source>被拒绝</source>
        <translation>Refused</translation>
    </message>
    <message>
        <source>失败</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>已接受未标记</source>
        <translation>Accepted, not marked</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>类别</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>记录号</source>
        <translation>Record ID</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>服务器返回</source>
        <translation>Server answer</translation>
    </message>
    <message>
        <source>原因</source>
        <translation>Reason</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>上传记录</source>
        <translation>Upload journal</translation>
    </message>
</context>
<context>
    <name>Status</name>
    <message>
        <source>内存不足</source>
        <translation>Not enough memory</translation>
    </message>
    <message>
        <source>文件不存在：%1</source>
        <translation>No such file: %1</translation>
    </message>
    <message>
        <source>不是普通文件：%1</source>
        <translation>Not a regular file: %1</translation>
    </message>
    <message>
        <source>文件不在设备上：%1</source>
        <translation>The file lies outside the device: %1</translation>
    </message>
    <message>
        <source>文件过大：%1</source>
        <translation>The file is too large: %1</translation>
    </message>
    <message>
        <source>文件无法读取：%1</source>
        <translation>The file cannot be read: %1</translation>
    </message>
    <message>
        <source>数据库无法打开：%1</source>
        <translation>The database cannot be opened: %1</translation>
    </message>
    <message>
        <source>设备数据库只能读取，不能写入：%1</source>
        <translation>The device&apos;s database can be read but not written: %1</translation>
    </message>
    <message>
        <source>设备数据库未能修改（%1）</source>
        <translation>The device&apos;s database could not be changed (%1)</translation>
    </message>
    <message>
        <source>该行未被修改</source>
        <translation>The row was not changed</translation>
    </message>
    <message>
        <source>设备数据库同时改动了其他行（共 %1 行）</source>
        <translation>The device&apos;s database changed other rows too (%1 rows)</translation>
    </message>
    <message>
        <source>没有待提交的修改</source>
        <translation>There is no change to commit</translation>
    </message>
    <message>
        <source>设备上没有等待上传的这条记录</source>
        <translation>No such record is waiting on the device</translation>
    </message>
    <message>
        <source>记录无法读取（%1）</source>
        <translation>The record cannot be read (%1)</translation>
    </message>
    <message>
        <source>照片无法读取：%1</source>
        <translation>A photo cannot be read: %1</translation>
    </message>
    <message>
        <source>照片在读取时被改动：%1</source>
        <translation>A photo changed while it was read: %1</translation>
    </message>
    <message>
        <source>设备标识无法读取</source>
        <translation>The device identity cannot be read</translation>
    </message>
    <message>
        <source>无法建立上传锁的文件夹 %1（%2）</source>
        <translation>The upload lock folder %1 cannot be made (%2)</translation>
    </message>
    <message>
        <source>上传锁的文件夹不属于当前用户：%1</source>
        <translation>The upload lock folder is not this user&apos;s own: %1</translation>
    </message>
    <message>
        <source>无法建立上传锁 %1（%2）</source>
        <translation>The upload lock %1 cannot be made (%2)</translation>
    </message>
    <message>
        <source>无法取得上传锁 %1（%2）</source>
        <translation>The upload lock %1 cannot be taken (%2)</translation>
    </message>
    <message>
        <source>另一个上传正在使用 %1</source>
        <translation>Another upload is using %1</translation>
    </message>
    <message>
        <source>服务器地址不可用：&quot;%1&quot;</source>
        <translation>The server address cannot be used: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>%1 拒绝了连接</source>
        <translation>%1 refused the connection</translation>
    </message>
    <message>
        <source>无法连接到 %1</source>
        <translation>No connection to %1</translation>
    </message>
    <message>
        <source>%2 毫秒内未能连接到 %1</source>
        <translation>No connection to %1 within %2 ms</translation>
    </message>
    <message>
        <source>发送请求时超时，服务器没有响应</source>
        <translation>Timed out while sending the request: the server did not respond</translation>
    </message>
    <message>
        <source>发送请求时服务器关闭了连接</source>
        <translation>The server closed the connection while the request was sent</translation>
    </message>
    <message>
        <source>发送请求时连接出错</source>
        <translation>The connection failed while the request was sent</translation>
    </message>
    <message>
        <source>等待应答时超时，服务器没有响应</source>
        <translation>Timed out waiting for the answer: the server did not respond</translation>
    </message>
    <message>
        <source>等待应答时服务器关闭了连接</source>
        <translation>The server closed the connection before answering</translation>
    </message>
    <message>
        <source>等待应答时连接出错</source>
        <translation>The connection failed while waiting for the answer</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>SOAPAction 无效</source>
        <translation>Invalid SOAPAction</translation>
    </message>
    <message>
        <source>服务器应答的头部过长</source>
        <translation>The server&apos;s answer has too long a head</translation>
    </message>
    <message>
        <source>服务器应答的内容过长</source>
        <translation>The server&apos;s answer is too long</translation>
    </message>
    <message>
        <source>服务器应答的状态行无效</source>
        <translation>The server&apos;s answer has an invalid status line</translation>
    </message>
    <message>
        <source>服务器应答的分块格式无效</source>
        <translation>The server&apos;s answer has invalid chunks</translation>
    </message>
    <message>
        <source>连接在应答内容中途断开</source>
        <translation>The connection ended in the middle of the answer</translation>
    </message>
    <message>
        <source>连接在服务器应答之前断开</source>
        <translation>The connection ended before the server answered</translation>
    </message>
    <message>
        <source>服务器返回 HTTP 200，但应答内容为空</source>
        <translation>The server answered HTTP 200 with an empty body</translation>
    </message>
    <message>
        <source>重定向次数过多</source>
        <translation>Too many redirects</translation>
    </message>
    <message>
        <source>重定向没有可用的目标地址</source>
        <translation>A redirect without a usable address</translation>
    </message>
    <message>
        <source>不跟随到其他主机（%1）的重定向</source>
        <translation>A redirect to another host (%1) is not followed</translation>
    </message>
    <message>
        <source>服务器返回 HTTP %1</source>
        <translation>The server answered HTTP %1</translation>
    </message>
    <message>
        <source>应答不是该操作的 SOAP 应答</source>
        <translation>The answer is not a SOAP answer of this operation</translation>
    </message>
    <message>
        <source>Windows 套接字初始化失败。</source>
        <translation>The network library could not be started.</translation>
    </message>
    <message>
        <source>服务器返回的内容为空</source>
        <translation>The server sent an empty file</translation>
    </message>
    <message>
        <source>下载的内容不完整</source>
        <translation>The download is incomplete</translation>
    </message>
    <message>
        <source>内容超过 %1 字节，设备无法容纳</source>
        <translation>The file is larger than %1 bytes, more than the device can take</translation>
    </message>
    <message>
        <source>%1 秒内没有收到数据</source>
        <translation>No data received for %1 seconds</translation>
    </message>
    <message>
        <source>无法写入本地文件（%1）</source>
        <translation>The local file cannot be written (%1)</translation>
    </message>
    <message>
        <source>下载出错（%1）</source>
        <translation>The download failed (%1)</translation>
    </message>
    <message>
        <source>不是完整的数据库</source>
        <translation>Not a whole database</translation>
    </message>
    <message>
        <source>设备上的文件夹已不可用：%1</source>
        <translation>The folder on the device can no longer be used: %1</translation>
    </message>
    <message>
        <source>无法写入设备：%1（%2）</source>
        <translation>The device cannot be written: %1 (%2)</translation>
    </message>
    <message>
        <source>设备数据库不可写，未上传：%1</source>
        <translation>The device&apos;s database cannot be written; not uploaded: %1</translation>
    </message>
    <message>
        <source>设备标识未能读取，未上传：%1</source>
        <translation>The device identity could not be read; not uploaded: %1</translation>
    </message>
    <message>
        <source>内存不足，记录未上传</source>
        <translation>Not enough memory; the record was not uploaded</translation>
    </message>
    <message>
        <source>设备数据库无法写入标记，未上传：%1</source>
        <translation>The device&apos;s database cannot take the mark; not uploaded: %1</translation>
    </message>
    <message>
        <source>记录未能读取，未上传：%1</source>
        <translation>The record could not be read; not uploaded: %1</translation>
    </message>
    <message>
        <source>设备数据库拒绝了标记，未上传：%1</source>
        <translation>The device&apos;s database refused the mark; not uploaded: %1</translation>
    </message>
    <message>
        <source>照片未能读取，未上传：%1</source>
        <translation>A photo could not be read; not uploaded: %1</translation>
    </message>
    <message>
        <source>服务器未完成调用：%1</source>
        <translation>The server did not complete the call: %1</translation>
    </message>
    <message>
        <source>服务器未接受该记录，返回空结果</source>
        <translation>The server did not accept the record: it answered an empty result</translation>
    </message>
    <message>
        <source>服务器未接受该记录，返回 &quot;%1&quot;</source>
        <translation>The server did not accept the record: it answered &quot;%1&quot;</translation>
    </message>
    <message>
        <source>记录已上传到服务器，但未能在设备上标记为已上传：%1</source>
        <translation>The record reached the server but could not be marked as uploaded on the device: %1</translation>
    </message>
    <message>
        <source>记录已上传到服务器，但未能从设备上删除：%1</source>
        <translation>The record reached the server but could not be deleted from the device: %1</translation>
    </message>
    <message>
        <source>另一个上传正在进行（同一设备的%1），本次未上传</source>
        <translation>Another upload is running (%1 of the same device); nothing was uploaded</translation>
    </message>
    <message>
        <source>未能确认没有另一个上传在进行，未上传：%1</source>
        <translation>Could not make sure that no other upload is running; not uploaded: %1</translation>
    </message>
    <message>
        <source>已停止，未上传</source>
        <translation>Stopped; nothing was uploaded</translation>
    </message>
    <message>
        <source>已停止；记录 %1 已上传并标记</source>
        <translation>Stopped; record %1 was uploaded and marked</translation>
    </message>
    <message>
        <source>已停止；记录 %1 已上传并从设备删除</source>
        <translation>Stopped; record %1 was uploaded and deleted from the device</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>无法解析地址 %1</source>
        <translation>The address %1 cannot be resolved</translation>
    </message>
    <message>
        <source>服务器应答的尾部字段无效</source>
        <translation>The server&apos;s answer has invalid trailer fields</translation>
    </message>
    <message>
        <source>服务器应答的 Content-Length 无效</source>
        <translation>The server&apos;s answer has an invalid Content-Length</translation>
    </message>
    <message>
        <source>服务器应答的 Content-Length 互相矛盾</source>
        <translation>The server&apos;s answer has conflicting Content-Length fields</translation>
    </message>
    <message>
        <source>设备空间不足：需要 %1，可用 %2</source>
        <translation>Not enough space on the device: %1 needed, %2 free</translation>
    </message>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>另一个上传长时间占用设备数据库，未上传</source>
        <translation>Another upload held the device&apos;s database for too long; nothing was uploaded</translation>
    </message>
    <message>
        <source>上传日志无法写入 %1：%2；为避免重复上传，本次未上传</source>
        <translation>The upload journal %1 cannot be written: %2; to avoid uploading anything twice, nothing was uploaded</translation>
    </message>
    <message>
        <source>上传日志无法写入 %1：另一个程序长时间占用；为避免重复上传，本次未上传</source>
        <translation>The upload journal %1 cannot be written: another program has held it too long; to avoid uploading anything twice, nothing was uploaded</translation>
    </message>
    <message>
        <source>无法读取设备身份（user.db3）：记录未上传</source>
        <translation>The device&apos;s identity (user.db3) cannot be read: no record was uploaded</translation>
    </message>
</context>
<context>
    <name>Sync</name>
    <message>
        <source>在逃人员库</source>
        <translation>Fugitives</translation>
    </message>
    <message>
        <source>布控人员库</source>
        <translation>Persons watched</translation>
    </message>
    <message>
        <source>被盗抢车辆</source>
        <translation>Stolen vehicles</translation>
    </message>
    <message>
        <source>布控车辆库</source>
        <translation>Vehicles watched</translation>
    </message>
    <message>
        <source>查缉堵截库</source>
        <translation>To intercept</translation>
    </message>
    <message>
        <source>吸毒人员库</source>
        <translation>Drug users</translation>
    </message>
    <message>
        <source>重点上访库</source>
        <translation>Key petitioners</translation>
    </message>
    <message>
        <source>重点人员库</source>
        <translation>Key persons</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
    <message>
        <source>无法连接上传服务器 %1：%2 类记录未上传，%3 个黑名单未更新。请检查网络连接或系统设置中的服务器地址。</source>
        <translation>Cannot reach the upload server %1: %2 kinds of records not uploaded, %3 blacklists not updated. Check the network connection, or the server address in Settings.</translation>
    </message>
    <message>
        <source>无法连接上传服务器 %1：%2 类记录未上传。请检查网络连接或系统设置中的服务器地址。</source>
        <translation>Cannot reach the upload server %1: %2 kinds of records not uploaded. Check the network connection, or the server address in Settings.</translation>
    </message>
    <message>
        <source>无法连接黑名单服务器 %1：%2 个黑名单未更新。请检查网络连接或系统设置中的服务器地址。</source>
        <translation>Cannot reach the blacklist server %1: %2 blacklists not updated. Check the network connection, or the server address in Settings.</translation>
    </message>
    <message>
        <source>设备已拔出：%1 条记录已被服务器接收但未在设备上标记，下次插入设备时会自动补记，不会重复上传。</source>
        <translation>The device was unplugged: %1 records reached the server but were not marked on the device; they are marked the next time the device is plugged in, without being uploaded again.</translation>
    </message>
    <message>
        <source>已上传 %1 条</source>
        <translation>%1 uploaded</translation>
    </message>
    <message>
        <source>已上传 %1 条，%2 类未完成</source>
        <translation>%1 uploaded, %2 kinds not finished</translation>
    </message>
    <message>
        <source>已上传 %1 条；黑名单 %2/%3 已更新</source>
        <translation>%1 uploaded; blacklists %2/%3 updated</translation>
    </message>
    <message>
        <source>已上传 %1 条，%2 类未完成；黑名单 %3/%4 已更新</source>
        <translation>%1 uploaded, %2 kinds not finished; blacklists %3/%4 updated</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>服务器未接受%1记录 %2（返回空结果）：该类其后的记录未上传。请核对这条记录，或与服务器管理员联系。</source>
        <translation>The server did not accept %1 record %2 (empty answer): the records of that kind after it were not uploaded. Check this record, or ask the server&apos;s administrator.</translation>
    </message>
    <message>
        <source>服务器未接受%1记录 %2（返回 &quot;%3&quot;）：该类其后的记录未上传。请核对这条记录，或与服务器管理员联系。</source>
        <translation>The server did not accept %1 record %2 (answer &quot;%3&quot;): the records of that kind after it were not uploaded. Check this record, or ask the server&apos;s administrator.</translation>
    </message>
    <message>
        <source>同步已停止</source>
        <translation>Sync stopped</translation>
    </message>
    <message>
        <source>服务器上还没有今天的黑名单（%1）：设备保留原有的名单，请稍后再同步。</source>
        <translation>The server does not have today&apos;s blacklists yet (%1): the device keeps its copies; sync again later.</translation>
    </message>
    <message>
        <source>设备空间不足，%1 未更新（设备保留原有的名单）：请清理设备上的空间后再同步。</source>
        <translation>The device is full: %1 not updated (the device keeps its copies). Make room on the device and sync again.</translation>
    </message>
    <message>
        <source>%1 类记录未上传完</source>
        <translation>%1 kinds of records not finished</translation>
    </message>
    <message>
        <source>%1 个黑名单未更新</source>
        <translation>%1 blacklists not updated</translation>
    </message>
    <message>
        <source>%1，%2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>设备已拔出：%1 条记录已被服务器接收但未在设备上标记，下次插入设备时会自动补记，不会重复上传；%2，请重新插入设备后再同步。</source>
        <translation>The device was unplugged: %1 records reached the server but were not marked on the device; they are marked the next time the device is plugged in, without being uploaded again. %2: plug the device in again and sync again.</translation>
    </message>
    <message>
        <source>设备已拔出：%1。请重新插入设备后再同步。</source>
        <translation>The device was unplugged: %1. Plug the device in again and sync again.</translation>
    </message>
    <message>
        <source>上传已停止</source>
        <translation>Upload stopped</translation>
    </message>
</context>
<context>
    <name>tavrel</name>
    <message>
        <source>用法：tavrel [--config FILE] [Qt 选项]
  打开上传采集记录、下载黑名单的窗口。
  --config FILE  设置文件（不存在时以默认值建立）；默认为程序旁的 config.ini，
                 安装后为 ~/.config/tavrel/config.ini
  -h, --help     显示本说明
  --version      显示版本
  收到 SIGTERM、SIGINT 或 SIGHUP 时停止正在进行的下载和上传（设备上的黑名单和记录
  保持完整），以 128 + 信号值的状态结束。
</source>
        <translation>usage: tavrel [--config FILE] [Qt options]
  Opens the window for uploading collected records and downloading blacklists.
  --config FILE  the settings file (created with its defaults when missing);
                 default config.ini beside the executable, or
                 ~/.config/tavrel/config.ini once installed
  -h, --help     show this text
  --version      show the version
  SIGTERM, SIGINT or SIGHUP stops the running downloads and uploads (the device
  keeps whole lists and records) and ends with status 128 + the signal.
</translation>
    </message>
    <message>
        <source>缺少 %1 的值</source>
        <translation>missing value for %1</translation>
    </message>
    <message>
        <source>未知选项 %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>多余的参数 %1</source>
        <translation>unexpected argument %1</translation>
    </message>
    <message>
        <source>%1；用法见 tavrel --help</source>
        <translation>%1; tavrel --help shows the usage</translation>
    </message>
</context>
</TS>
