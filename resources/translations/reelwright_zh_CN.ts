<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>KFTrackMaterialView</name>
    <message>
        <source>The media file of this clip is missing or unreadable</source>
        <translation>此片段的媒体文件丢失或无法读取</translation>
    </message>
</context>
<context>
    <name>SourceMaterialItem</name>
    <message>
        <source>“%1” cannot be read (it is damaged or not a media file), so it was not added to the timeline.</source>
        <translation>无法读取文件“%1”，不能添加到轨道。</translation>
    </message>
</context>
<context>
    <name>KFProjectArchiving</name>
    <message>
        <source>No archive file was chosen.</source>
        <translation>没有选择打包文件。</translation>
    </message>
    <message>
        <source>%1 is a folder; choose a file name for the archive.</source>
        <translation>%1 是一个文件夹，请为打包文件选择一个文件名。</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>文件夹 %1 不存在。</translation>
    </message>
    <message>
        <source>No working folder could be made beside %1: %2</source>
        <translation>无法在 %1 旁边创建工作文件夹：%2</translation>
    </message>
    <message>
        <source>No working folder could be made beside %1.</source>
        <translation>无法在 %1 旁边创建工作文件夹。</translation>
    </message>
    <message>
        <source>These media files could not be copied into the archive:
%1</source>
        <translation>以下素材文件无法复制到打包文件中：
%1</translation>
    </message>
    <message>
        <source>The archive %1 could not be written.</source>
        <translation>无法写入打包文件 %1。</translation>
    </message>
    <message>
        <source>The archive could not be put at %1: %2</source>
        <translation>无法将打包文件放到 %1：%2</translation>
    </message>
</context>
<context>
    <name>KFProjectOpening</name>
    <message>
        <source>These items were saved with a speed the editor does not offer; they play at the nearest one it offers (%1x to %2x):
%3</source>
        <translation>以下素材保存的速度超出了编辑器提供的范围，将按最接近的速度播放（%1x 至 %2x）：
%3</translation>
    </message>
    <message>
        <source>These items were saved with a volume, fade or zoom-region time beyond what the editor offers (volume 0 to %1%, fades 0 to %2 s, times within %3 hours); they take the nearest value it offers:
%4</source>
        <translation>以下素材保存的音量、淡入淡出或缩放区域时间超出了编辑器提供的范围（音量 0 至 %1%，淡入淡出 0 至 %2 秒，时间在 %3 小时以内），已改为最接近的可用值：
%4</translation>
    </message>
    <message>
        <source>No project file was chosen.</source>
        <translation>没有选择项目文件。</translation>
    </message>
    <message>
        <source>These materials could not be downloaded and show no picture or sound; they stay in the project and are fetched again when it is next opened:
%1</source>
        <translation>以下素材无法下载，暂时没有画面和声音；它们仍保留在项目中，下次打开项目时会重新获取：
%1</translation>
    </message>
    <message>
        <source>These items are damaged in the project file (their end lies before their start) and were left out:
%1</source>
        <translation>以下项目在项目文件中已损坏（结束时间早于开始时间），未被载入：
%1</translation>
    </message>
    <message>
        <source>These media files are missing; their clips are kept in the project and show black until the files are back:
%1</source>
        <translation>以下素材文件丢失；它们的片段仍保留在项目中，在文件恢复之前显示为黑色：
%1</translation>
    </message>
    <message>
        <source>These media files cannot be read (damaged or not media); their clips are kept in the project and show black:
%1</source>
        <translation>以下素材文件无法读取（已损坏或不是媒体文件）；它们的片段仍保留在项目中，显示为黑色：
%1</translation>
    </message>
</context>
<context>
    <name>KFOpenProgressViewController</name>
    <message>
        <source>Some items of the project could not be loaded as they were saved.</source>
        <translation>项目中的部分内容无法按保存时的样子载入。</translation>
    </message>
</context>
<context>
    <name>KFProjectSaving</name>
    <message>
        <source>No project file was chosen.</source>
        <translation>没有选择项目文件。</translation>
    </message>
    <message>
        <source>The draft folder %1 could not be created.</source>
        <translation>无法创建草稿文件夹 %1。</translation>
    </message>
    <message>
        <source>The project could not be saved. Your changes are kept; choose another place or free some space and save again.</source>
        <translation>项目无法保存。您的修改仍然保留；请选择其他位置或释放一些空间后再次保存。</translation>
    </message>
</context>
<context>
    <name>TextTemplate</name>
    <message>
        <source>The text template&apos;s description is empty.</source>
        <translation>文字模板的描述文件是空的。</translation>
    </message>
    <message>
        <source>The text template&apos;s description is too large.</source>
        <translation>文字模板的描述文件过大。</translation>
    </message>
    <message>
        <source>The text template&apos;s description is damaged.</source>
        <translation>文字模板的描述文件已损坏。</translation>
    </message>
    <message>
        <source>The text template&apos;s description is damaged or incomplete.</source>
        <translation>文字模板的描述文件已损坏或不完整。</translation>
    </message>
    <message>
        <source>The text template&apos;s description is not a template description.</source>
        <translation>文字模板的描述文件不是模板描述。</translation>
    </message>
    <message>
        <source>The text template names a file outside its package: %1</source>
        <translation>文字模板引用了素材包以外的文件：%1</translation>
    </message>
    <message>
        <source>The text template&apos;s description %1 is missing.</source>
        <translation>文字模板的描述文件 %1 不存在。</translation>
    </message>
    <message>
        <source>The text template&apos;s description %1 could not be read: %2</source>
        <translation>无法读取文字模板的描述文件 %1：%2</translation>
    </message>
</context>
<context>
    <name>ProjectFile</name>
    <message>
        <source>The project file %1 could not be written: %2</source>
        <translation>无法写入项目文件 %1：%2</translation>
    </message>
    <message>
        <source>The project is too large to be saved (%1 MB; at most %2 MB).</source>
        <translation>项目过大，无法保存（%1 MB；最多 %2 MB）。</translation>
    </message>
</context>
<context>
    <name>ProjectFile</name>
    <message>
        <source>The project file is damaged: %1</source>
        <translation>项目文件已损坏：%1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; of %2</source>
        <translation>%2的“%1”</translation>
    </message>
    <message>
        <source>entry %1 of &quot;%2&quot; of %3</source>
        <translation>%3的“%2”中的第 %1 项</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a number</source>
        <translation>“%1”不是数字</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a text</source>
        <translation>“%1”不是文字</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a record</source>
        <translation>“%1”不是记录</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a list</source>
        <translation>“%1”不是列表</translation>
    </message>
    <message>
        <source>entry %1 of &quot;%2&quot; is not a record</source>
        <translation>“%2”中的第 %1 项不是记录</translation>
    </message>
    <message>
        <source>&quot;LineType&quot; %1 is not a kind of track this editor knows</source>
        <translation>“LineType”为 %1，不是本编辑器认识的轨道类型</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is negative</source>
        <translation>“%1”是负数</translation>
    </message>
    <message>
        <source>&quot;%1&quot; (%2 µs) lies beyond the %3 hours a project can hold</source>
        <translation>“%1”（%2 微秒）超出了项目所能容纳的 %3 小时</translation>
    </message>
    <message>
        <source>it ends %1 hours into the timeline, beyond the %2 hours a project can hold</source>
        <translation>它在时间线上结束于第 %1 小时，超出了项目所能容纳的 %2 小时</translation>
    </message>
    <message>
        <source>it holds no project (its top level is not an object)</source>
        <translation>其中没有项目（最外层不是对象）</translation>
    </message>
    <message>
        <source>the project's header</source>
        <translation>项目信息</translation>
    </message>
    <message>
        <source>track %1</source>
        <translation>第 %1 条轨道</translation>
    </message>
    <message>
        <source>item %1 of track %2</source>
        <translation>第 %2 条轨道的第 %1 个素材</translation>
    </message>
    <message>
        <source>item %1 of track %2 (%3)</source>
        <translation>第 %2 条轨道的第 %1 个素材（%3）</translation>
    </message>
    <message>
        <source>The project file holds more than %L1 tracks; a project holds at most that many.</source>
        <translation>项目文件中的轨道超过 %L1 条，一个项目最多只能有这么多。</translation>
    </message>
    <message>
        <source>The project file holds more than %L1 items; a project holds at most that many.</source>
        <translation>项目文件中的素材超过 %L1 个，一个项目最多只能有这么多。</translation>
    </message>
    <message>
        <source>The project is too large to be saved (%L1 items on %L2 tracks; at most %L3 items on %L4 tracks).</source>
        <translation>项目过大，无法保存（%L2 条轨道上有 %L1 个素材；最多 %L4 条轨道上 %L3 个素材）。</translation>
    </message>
    <message>
        <source>The project file is empty.</source>
        <translation>项目文件是空的。</translation>
    </message>
    <message>
        <source>The project file is too large to be a project.</source>
        <translation>项目文件过大，不是一个项目文件。</translation>
    </message>
    <message>
        <source>The project file is damaged or incomplete.</source>
        <translation>项目文件已损坏或不完整。</translation>
    </message>
    <message>
        <source>The project file is damaged: its data is nested too deeply.</source>
        <translation>项目文件已损坏：数据嵌套过深。</translation>
    </message>
    <message>
        <source>The project file is damaged or incomplete (at byte %1).</source>
        <translation>项目文件已损坏或不完整（位于第 %1 字节）。</translation>
    </message>
    <message>
        <source>The project file %1 could not be opened: %2</source>
        <translation>无法打开项目文件 %1：%2</translation>
    </message>
    <message>
        <source>%1 is not a project file.</source>
        <translation>%1 不是项目文件。</translation>
    </message>
    <message>
        <source>The project file %1 could not be read: %2</source>
        <translation>无法读取项目文件 %1：%2</translation>
    </message>
</context>
</TS>
