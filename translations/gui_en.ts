<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AlertBox</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>Artwork</name>
    <message>
        <source>上传与下载</source>
        <translation>Upload and Download</translation>
    </message>
    <message>
        <source>检查站数据采集终端 · 采集信息上传 · 黑名单下载</source>
        <translation>Checkpoint data terminal · Record upload · Blacklist download</translation>
    </message>
    <message>
        <source>采集信息上传</source>
        <translation>Upload collected records</translation>
    </message>
    <message>
        <source>黑名单下载</source>
        <translation>Download blacklists</translation>
    </message>
</context>
<context>
    <name>ChosenSettings</name>
    <message>
        <source>文件夹不存在</source>
        <translation>the folder does not exist</translation>
    </message>
    <message>
        <source>文件夹不可写</source>
        <translation>the folder is not writable</translation>
    </message>
    <message>
        <source>无法使用设置文件 %1：%2</source>
        <translation>Cannot use the settings file %1: %2</translation>
    </message>
</context>
<context>
    <name>DeviceHint</name>
    <message>
        <source>黑名单为今日</source>
        <translation>blacklists are today&apos;s</translation>
    </message>
    <message>
        <source>黑名单非今日</source>
        <translation>blacklists not today&apos;s</translation>
    </message>
    <message>
        <source>黑名单不全</source>
        <translation>blacklists incomplete</translation>
    </message>
    <message>
        <source>待上传记录无法读取</source>
        <translation>waiting records unreadable</translation>
    </message>
    <message>
        <source>%1 条待上传</source>
        <translation>%1 waiting to upload</translation>
    </message>
    <message>
        <source>无待上传记录</source>
        <translation>nothing waiting</translation>
    </message>
    <message>
        <source>设备 %1：%2，%3</source>
        <translation>Device %1: %2, %3</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1：%2，%3</source>
        <translation>%1: %2, %3</translation>
    </message>
    <message>
        <source>；</source>
        <translation>; </translation>
    </message>
    <message>
        <source>%1 台设备：%2，%3</source>
        <translation>%1 devices: %2, %3</translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>[&amp;1] 在逃人员库</source>
        <translation>[&amp;1] Fugitives</translation>
    </message>
    <message>
        <source>[&amp;2] 布控人员库</source>
        <translation>[&amp;2] Watched persons</translation>
    </message>
    <message>
        <source>[&amp;3] 被盗抢车辆</source>
        <translation>[&amp;3] Stolen vehicles</translation>
    </message>
    <message>
        <source>[&amp;4] 布控车辆库</source>
        <translation>[&amp;4] Watched vehicles</translation>
    </message>
    <message>
        <source>[&amp;5] 查缉堵截库</source>
        <translation>[&amp;5] Interceptions</translation>
    </message>
    <message>
        <source>[&amp;6]吸毒人员库</source>
        <translation>[&amp;6] Drug users</translation>
    </message>
    <message>
        <source>[&amp;7]重点上访库</source>
        <translation>[&amp;7] Petitioners</translation>
    </message>
    <message>
        <source>[&amp;8]重点人员库</source>
        <translation>[&amp;8] Key persons</translation>
    </message>
    <message>
        <source>第一步：选择设备在电脑上的盘符</source>
        <translation>Step 1: Choose the device&apos;s drive on this computer</translation>
    </message>
    <message>
        <source>设备盘符：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>&lt; 点击【刷新】按钮可自动识别设备盘符 &gt;</source>
        <translation>&lt; Click Refresh to find the device &gt;</translation>
    </message>
    <message>
        <source>第二步：下载黑名单</source>
        <translation>Step 2: Download blacklists</translation>
    </message>
    <message>
        <source>退出(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>当前共有 8 个黑名单可供下载</source>
        <translation>8 blacklists to download</translation>
    </message>
    <message>
        <source>1、请先确保设备已与电脑连接好，然后再进行下载；</source>
        <translation>1. Connect the device before downloading;</translation>
    </message>
    <message>
        <source>2、下载过程中请不要断开设备与电脑的连接；</source>
        <translation>2. Keep the device connected meanwhile;</translation>
    </message>
    <message>
        <source>3、下载过程中请不要关闭该对话框；</source>
        <translation>3. Keep this window open meanwhile;</translation>
    </message>
    <message>
        <source>5、黑名单每天更新一次，每天下载一次即可。</source>
        <translation>5. Lists change daily: get them once a day.</translation>
    </message>
    <message>
        <source>4、个别黑名单数据量较大，下载可能需要一段时间，</source>
        <translation>4. Some lists are large and take a while,</translation>
    </message>
    <message>
        <source>请耐心等待；</source>
        <translation>be patient;</translation>
    </message>
    <message>
        <source>重新下载(&amp;D)</source>
        <translation>Re&amp;download</translation>
    </message>
    <message>
        <source>全部下载(&amp;A)</source>
        <translation>Download &amp;all</translation>
    </message>
    <message>
        <source>注意事项</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>停止(&amp;T)</source>
        <translation>S&amp;top</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>显示详细信息</source>
        <translation>Show details</translation>
    </message>
</context>
<context>
    <name>RecordView</name>
    <message>
        <source>查看记录(&amp;V)</source>
        <translation>&amp;View record</translation>
    </message>
</context>
<context>
    <name>UploadList</name>
    <message>
        <source>车辆编号</source>
        <translation>Vehicle no.</translation>
    </message>
    <message>
        <source>车牌号</source>
        <translation>Plate</translation>
    </message>
    <message>
        <source>车主姓名</source>
        <translation>Owner</translation>
    </message>
    <message>
        <source>车辆品牌</source>
        <translation>Make</translation>
    </message>
    <message>
        <source>车身主色</source>
        <translation>Colour</translation>
    </message>
    <message>
        <source>车辆类型</source>
        <translation>Vehicle type</translation>
    </message>
    <message>
        <source>发动机号</source>
        <translation>Engine no.</translation>
    </message>
    <message>
        <source>车架号</source>
        <translation>VIN</translation>
    </message>
    <message>
        <source>使用性质</source>
        <translation>Use</translation>
    </message>
    <message>
        <source>采集人</source>
        <translation>Collected by</translation>
    </message>
    <message>
        <source>采集时间</source>
        <translation>Collected at</translation>
    </message>
    <message>
        <source>人员编号</source>
        <translation>Person no.</translation>
    </message>
    <message>
        <source>人员类别</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>姓名</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>性别</source>
        <translation>Sex</translation>
    </message>
    <message>
        <source>出生日期</source>
        <translation>Date of birth</translation>
    </message>
    <message>
        <source>民族</source>
        <translation>Ethnic group</translation>
    </message>
    <message>
        <source>身份证号</source>
        <translation>ID card no.</translation>
    </message>
    <message>
        <source>户籍地址</source>
        <translation>Registered address</translation>
    </message>
    <message>
        <source>现住地址</source>
        <translation>Current address</translation>
    </message>
    <message>
        <source>联系电话</source>
        <translation>Phone</translation>
    </message>
    <message>
        <source>物品编号</source>
        <translation>Article no.</translation>
    </message>
    <message>
        <source>物品种类</source>
        <translation>Article type</translation>
    </message>
    <message>
        <source>数量</source>
        <translation>Quantity</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>毒品类别</source>
        <translation>Drug type</translation>
    </message>
    <message>
        <source>物品描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>核查人</source>
        <translation>Checked by</translation>
    </message>
    <message>
        <source>核查时间</source>
        <translation>Checked at</translation>
    </message>
    <message>
        <source>核查编号</source>
        <translation>Check no.</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CAboutDlg</name>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Orlisk-上传与下载 V1.0.0.1(Windows Mobile)</source>
        <translation>Orlisk Upload and Download V1.0.0.1 (Windows Mobile)</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CDeviceDriveCombo</name>
    <message>
        <source>%1（%2）</source>
        <translation>%1 (%2)</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CDlgDownload</name>
    <message>
        <source>Orlisk-黑名单下载</source>
        <translation>Orlisk - Blacklist Download</translation>
    </message>
    <message>
        <source>请选择设备盘符</source>
        <translation>Please choose the device&apos;s drive</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>未找到黑名单目录，请确认设备上是否已正确安装了程序</source>
        <translation>Blacklist folder not found, please make sure the program is installed on the device</translation>
    </message>
    <message>
        <source>下载失败，请重新下载</source>
        <translation>Download failed, please download again</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>正在下载，请待下载完毕后再退出</source>
        <translation>Downloading, please wait until it has finished before closing</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CDlgSettings</name>
    <message>
        <source>Orlisk-系统设置</source>
        <translation>Orlisk - Settings</translation>
    </message>
    <message>
        <source>上传服务器设置</source>
        <translation>Upload server</translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>下载服务器设置</source>
        <translation>Download server</translation>
    </message>
    <message>
        <source>应用(&amp;A)</source>
        <translation>&amp;Apply</translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <source>请输入上传服务器IP地址</source>
        <translation>Please enter the upload server&apos;s IP address</translation>
    </message>
    <message>
        <source>请输入上传服务器端口号</source>
        <translation>Please enter the upload server&apos;s port</translation>
    </message>
    <message>
        <source>请输入下载服务器IP地址</source>
        <translation>Please enter the download server&apos;s IP address</translation>
    </message>
    <message>
        <source>请输入下载服务器端口号</source>
        <translation>Please enter the download server&apos;s port</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>设置失败，请重新设置</source>
        <translation>The settings could not be saved, please try again</translation>
    </message>
    <message>
        <source>上传服务器IP地址</source>
        <translation>Upload server IP address</translation>
    </message>
    <message>
        <source>上传服务器端口号</source>
        <translation>Upload server port</translation>
    </message>
    <message>
        <source>下载服务器IP地址</source>
        <translation>Download server IP address</translation>
    </message>
    <message>
        <source>下载服务器端口号</source>
        <translation>Download server port</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CDlgUpload</name>
    <message>
        <source>Orlisk-采集信息上传</source>
        <translation>Orlisk - Record Upload</translation>
    </message>
    <message>
        <source>第一步：选择设备在电脑上的盘符</source>
        <translation>Step 1: Choose the device&apos;s drive on this computer</translation>
    </message>
    <message>
        <source>设备盘符：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>&lt; 点击【刷新】按钮可自动识别设备盘符 &gt;</source>
        <translation>&lt; Click Refresh to find the device &gt;</translation>
    </message>
    <message>
        <source>第三步：点击【上传】按钮上传信息</source>
        <translation>Step 3: Click Upload to send the records</translation>
    </message>
    <message>
        <source>共 0 条待上传记录</source>
        <translation>0 records to upload</translation>
    </message>
    <message>
        <source>上传(&amp;U)</source>
        <translation>&amp;Upload</translation>
    </message>
    <message>
        <source>退出(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>第二步：查询未上传信息</source>
        <translation>Step 2: List the records waiting for upload</translation>
    </message>
    <message>
        <source>上传信息类型：</source>
        <translation>Record kind:</translation>
    </message>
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
        <source>一键上传(&amp;A)</source>
        <translation>Upload &amp;all</translation>
    </message>
    <message>
        <source>请选择设备盘符</source>
        <translation>Please choose the device&apos;s drive</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>未找到数据库文件，请确认设备与电脑已连接好</source>
        <translation>Database file not found, please make sure the device is connected to the computer</translation>
    </message>
    <message>
        <source>查询%1失败，请重新查询</source>
        <translation>Listing failed (%1), please list again</translation>
    </message>
    <message>
        <source>没有未上传记录%1</source>
        <translation>No records waiting for upload (%1)</translation>
    </message>
    <message>
        <source>上传%1失败，请重新上传</source>
        <translation>Upload failed (%1), please upload again</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>正在查询，请稍后...</source>
        <translation>Listing, please wait...</translation>
    </message>
    <message>
        <source>共 0 条未上传信息</source>
        <translation>0 waiting for upload</translation>
    </message>
    <message>
        <source>无未上传%1</source>
        <translation>Nothing waiting for upload (%1)</translation>
    </message>
    <message>
        <source>正在上传(%1/%2)...</source>
        <translation>Uploading (%1/%2)...</translation>
    </message>
    <message>
        <source>其中 %1 条此前已被服务器接受，本次只在设备上补记，未重复发送</source>
        <translation>%1 of them had been accepted by the server before and were only marked on the device now, not sent again</translation>
    </message>
    <message>
        <source>上传记录日志无法写入：%1</source>
        <translation>The upload journal cannot be written: %1</translation>
    </message>
    <message>
        <source>正在处理，请待处理完毕后再退出</source>
        <translation>Working, please wait until it has finished before closing</translation>
    </message>
    <message>
        <source>停止(&amp;T)</source>
        <translation>S&amp;top</translation>
    </message>
    <message>
        <source>正在停止...</source>
        <translation>Stopping...</translation>
    </message>
    <message>
        <source>上传已停止</source>
        <translation>Upload stopped</translation>
    </message>
    <message>
        <source>（另有 %1 条，见上传日志）</source>
        <translation>(%1 more in the upload journal)</translation>
    </message>
    <message>
        <source>正在等待另一个上传</source>
        <translation>Waiting for another upload</translation>
    </message>
    <message>
        <source>待上传记录</source>
        <translation>Records waiting for upload</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CJournalPage</name>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>导出(&amp;E)…</source>
        <translation>&amp;Export…</translation>
    </message>
    <message>
        <source>日期(&amp;D)：</source>
        <translation>&amp;Days:</translation>
    </message>
    <message>
        <source>类别(&amp;K)：</source>
        <translation>&amp;Kind:</translation>
    </message>
    <message>
        <source>结果(&amp;U)：</source>
        <translation>Res&amp;ult:</translation>
    </message>
    <message>
        <source>至</source>
        <translation>to</translation>
    </message>
    <message>
        <source>上传记录无法读取</source>
        <translation>The upload journal cannot be read</translation>
    </message>
    <message>
        <source>尚无上传记录</source>
        <translation>No uploads recorded yet</translation>
    </message>
    <message>
        <source>共 %1 条；上传记录未能读完：%2</source>
        <translation>Attempts: %1; the upload journal could not be read to its end: %2</translation>
    </message>
    <message>
        <source>共 %1 条</source>
        <translation>Attempts: %1</translation>
    </message>
    <message>
        <source>另有 %1 行无法读取</source>
        <translation>Unreadable lines skipped: %1</translation>
    </message>
    <message>
        <source>正在读取…</source>
        <translation>Reading…</translation>
    </message>
    <message>
        <source>上传记录-%1.csv</source>
        <translation>upload-journal-%1.csv</translation>
    </message>
    <message>
        <source>导出上传记录</source>
        <translation>Export the upload journal</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>无法写入 %1（%2）</source>
        <translation>Cannot write %1 (%2)</translation>
    </message>
    <message>
        <source>导出失败</source>
        <translation>Export failed</translation>
    </message>
    <message>
        <source>原因(&amp;A)：</source>
        <translation>Re&amp;ason:</translation>
    </message>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Excel 工作簿 (*.xlsx)</source>
        <translation>Excel workbooks (*.xlsx)</translation>
    </message>
    <message>
        <source>已导出 %1 条到：
%2</source>
        <translation>Exported %1 entries to:
%2</translation>
    </message>
    <message>
        <source>导出完成</source>
        <translation>Export complete</translation>
    </message>
    <message>
        <source>起始日期</source>
        <translation>First day</translation>
    </message>
    <message>
        <source>结束日期</source>
        <translation>Last day</translation>
    </message>
    <message>
        <source>上传记录列表</source>
        <translation>Journal entries</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CRecordViewDialog</name>
    <message>
        <source>%1：</source>
        <translation>%1:</translation>
    </message>
    <message>
        <source>正在读取照片...</source>
        <translation>Reading the photos...</translation>
    </message>
    <message>
        <source>没有照片</source>
        <translation>No photos</translation>
    </message>
    <message>
        <source>照片 %1：无法显示 (%2 字节)</source>
        <translation>Photo %1: cannot be shown (%2 bytes)</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CSyncWindow</name>
    <message>
        <source>设备同步</source>
        <translation>Device sync</translation>
    </message>
    <message>
        <source>退出(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <source>设备：</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>待上传记录</source>
        <translation>Records waiting</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>设备上</source>
        <translation>On the device</translation>
    </message>
    <message>
        <source>同步结果</source>
        <translation>Sync result</translation>
    </message>
    <message>
        <source>黑名单</source>
        <translation>Blacklists</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>设备上的版本</source>
        <translation>Copy on the device</translation>
    </message>
    <message>
        <source>【开始同步】依次上传每一类待上传记录，然后下载当天的 8 个黑名单。</source>
        <translation>Start sync uploads the waiting records of each kind in turn, then downloads the day&apos;s 8 blacklists.</translation>
    </message>
    <message>
        <source>开始同步(&amp;S)</source>
        <translation>&amp;Start sync</translation>
    </message>
    <message>
        <source>停止(&amp;T)</source>
        <translation>S&amp;top</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>Unreadable</translation>
    </message>
    <message>
        <source>%1 条待上传</source>
        <translation>%1 waiting</translation>
    </message>
    <message>
        <source>设备上没有</source>
        <translation>Not on the device</translation>
    </message>
    <message>
        <source>%1（今日）</source>
        <translation>%1 (today)</translation>
    </message>
    <message>
        <source>%1（非今日）</source>
        <translation>%1 (not today)</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>未找到数据库文件，请确认设备与电脑已连接好</source>
        <translation>Database file not found, please make sure the device is connected to the computer</translation>
    </message>
    <message>
        <source>等待</source>
        <translation>Queued</translation>
    </message>
    <message>
        <source>正在同步...</source>
        <translation>Syncing...</translation>
    </message>
    <message>
        <source>同步失败，请重新同步</source>
        <translation>Sync failed, please sync again</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>正在停止：正在上传的记录得到服务器的回答后停止...</source>
        <translation>Stopping: the record on its way gets its answer first...</translation>
    </message>
    <message>
        <source>无待上传记录</source>
        <translation>Nothing waiting</translation>
    </message>
    <message>
        <source>正在上传 (0/%1)</source>
        <translation>Uploading (0/%1)</translation>
    </message>
    <message>
        <source>正在上传 (%1/%2)</source>
        <translation>Uploading (%1/%2)</translation>
    </message>
    <message>
        <source>已上传 %1 条</source>
        <translation>%1 uploaded</translation>
    </message>
    <message>
        <source>已停止，已上传 %1 条</source>
        <translation>Stopped, %1 uploaded</translation>
    </message>
    <message>
        <source>未完成，已上传 %1 条</source>
        <translation>Not finished, %1 uploaded</translation>
    </message>
    <message>
        <source>%1：%2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>上传记录日志无法写入：%1</source>
        <translation>The upload journal cannot be written: %1</translation>
    </message>
    <message>
        <source>正在处理，请待处理完毕后再退出</source>
        <translation>Working, please wait until it has finished before closing</translation>
    </message>
    <message>
        <source>（另有 %1 条，见上传日志）</source>
        <translation>(%1 more in the upload journal)</translation>
    </message>
    <message>
        <source>全部设备(&amp;A)</source>
        <translation>&amp;All devices</translation>
    </message>
    <message>
        <source>依次同步插在这台电脑上的每一台手持设备</source>
        <translation>Sync every handheld plugged into this computer, one after the other</translation>
    </message>
    <message>
        <source>未找到手持设备：请用数据线连接手持设备，连接后它会出现在上面的“设备”中。</source>
        <translation>No handheld found: connect it with its cable; it then appears under Device above.</translation>
    </message>
    <message>
        <source>【开始同步】依次上传每一类待上传记录，同时下载当天的 8 个黑名单。</source>
        <translation>Start sync uploads the waiting records of each kind in turn and meanwhile downloads the day&apos;s 8 blacklists.</translation>
    </message>
    <message>
        <source>未找到手持设备：请用数据线连接手持设备后再同步。</source>
        <translation>No handheld found: connect it with its cable, then sync.</translation>
    </message>
    <message>
        <source>正在同步 %1...</source>
        <translation>Syncing %1...</translation>
    </message>
    <message>
        <source>设备同步(&amp;Y)</source>
        <translation>Device s&amp;ync</translation>
    </message>
    <message>
        <source>上传记录(&amp;J)</source>
        <translation>Upload &amp;journal</translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CTavrelDlg</name>
    <message>
        <source>Orlisk-上传与下载 V1.0</source>
        <translation>Orlisk - Upload and Download V1.0</translation>
    </message>
    <message>
        <source>退 出(&amp;E)</source>
        <translation>&amp;Exit</translation>
    </message>
    <message>
        <source>采集信息上传(&amp;U)</source>
        <translation>&amp;Upload records</translation>
    </message>
    <message>
        <source>黑名单下载(&amp;D)</source>
        <translation>&amp;Download blacklists</translation>
    </message>
    <message>
        <source>系统设置(&amp;S)</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>关 于(&amp;A)</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>客服电话：%1</source>
        <translation>Customer service: %1</translation>
    </message>
    <message>
        <source>关于 Tavrel(&amp;A)...</source>
        <translation>&amp;About Tavrel...</translation>
    </message>
    <message>
        <source>一键同步(&amp;Y)</source>
        <translation>S&amp;ync device</translation>
    </message>
</context>
</TS>
