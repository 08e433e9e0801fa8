<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AlertBox</name>
    <message>
        <source>错误</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Artwork</name>
    <message>
        <source>上传与下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>检查站数据采集终端 · 采集信息上传 · 黑名单下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>采集信息上传</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>黑名单下载</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChosenSettings</name>
    <message>
        <source>文件夹不存在</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>文件夹不可写</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无法使用设置文件 %1：%2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DownloadDialog</name>
    <message>
        <source>[&amp;1] 在逃人员库</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[&amp;2] 布控人员库</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[&amp;3] 被盗抢车辆</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[&amp;4] 布控车辆库</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[&amp;5] 查缉堵截库</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[&amp;6]吸毒人员库</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[&amp;7]重点上访库</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[&amp;8]重点人员库</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第一步：选择设备在电脑上的盘符</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备盘符：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt; 点击【刷新】按钮可自动识别设备盘符 &gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第二步：下载黑名单</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出(&amp;C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>当前共有 8 个黑名单可供下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1、请先确保设备已与电脑连接好，然后再进行下载；</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2、下载过程中请不要断开设备与电脑的连接；</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3、下载过程中请不要关闭该对话框；</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5、黑名单每天更新一次，每天下载一次即可。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4、个别黑名单数据量较大，下载可能需要一段时间，</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请耐心等待；</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>重新下载(&amp;D)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>全部下载(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>注意事项</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>RecordView</name>
    <message>
        <source>查看记录(&amp;V)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>UploadList</name>
    <message>
        <source>车辆编号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>车牌号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>车主姓名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>车辆品牌</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>车身主色</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>车辆类型</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>发动机号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>车架号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>使用性质</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>采集人</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>采集时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>人员编号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>人员类别</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>姓名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>性别</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>出生日期</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>民族</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>身份证号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>户籍地址</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>现住地址</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>联系电话</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>物品编号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>物品种类</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>数量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>单位</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>毒品类别</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>物品描述</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>核查人</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>核查时间</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>核查编号</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CAboutDlg</name>
    <message>
        <source>关于</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Orlisk-上传与下载 V1.0.0.1(Windows Mobile)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>确定</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CDlgDownload</name>
    <message>
        <source>Orlisk-黑名单下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择设备盘符</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未找到黑名单目录，请确认设备上是否已正确安装了程序</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载失败，请重新下载</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在下载，请待下载完毕后再退出</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CDlgSettings</name>
    <message>
        <source>Orlisk-系统设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传服务器设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IP地址：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>端口号：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>下载服务器设置</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>应用(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>取消(&amp;C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请输入上传服务器IP地址</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请输入上传服务器端口号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请输入下载服务器IP地址</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请输入下载服务器端口号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设置失败，请重新设置</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CDlgUpload</name>
    <message>
        <source>Orlisk-采集信息上传</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第一步：选择设备在电脑上的盘符</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>设备盘符：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>刷新(&amp;R)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt; 点击【刷新】按钮可自动识别设备盘符 &gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第三步：点击【上传】按钮上传信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共 0 条待上传记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传(&amp;U)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退出(&amp;C)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>第二步：查询未上传信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传信息类型：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>车辆信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>人员信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>物品信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>人员核查记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>车辆核查记录</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>一键上传(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>请选择设备盘符</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>提示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未找到数据库文件，请确认设备与电脑已连接好</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>查询%1失败，请重新查询</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有未上传记录%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传%1失败，请重新上传</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>错误</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在查询，请稍后...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>共 0 条未上传信息</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>无未上传%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在上传(%1/%2)...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>其中 %1 条此前已被服务器接受，本次只在设备上补记，未重复发送</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>上传记录日志无法写入：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在处理，请待处理完毕后再退出</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CRecordViewDialog</name>
    <message>
        <source>%1：</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正在读取照片...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>没有照片</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>照片未能读取：%1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tavrel::gui::CTavrelDlg</name>
    <message>
        <source>Orlisk-上传与下载 V1.0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>退 出(&amp;E)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>采集信息上传(&amp;U)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>黑名单下载(&amp;D)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>系统设置(&amp;S)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关 于(&amp;A)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>客服电话：%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>关于 Tavrel(&amp;A)...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
