<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>CaptionTextBound</name>
    <message>
        <source>A caption holds at most %L1 characters; this input was not added.</source>
        <translation>字幕最多 %L1 个字符，这次输入的文字未加入。</translation>
    </message>
</context>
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
        <source>Download failed.
Click to retry.</source>
        <translation>下载失败
点击重试</translation>
    </message>
    <message>
        <source>Downloading…</source>
        <translation>下载中…</translation>
    </message>
    <message>
        <source>“%1” cannot be read (it is damaged or not a media file), so it was not added to the timeline.</source>
        <translation>无法读取文件“%1”，不能添加到轨道。</translation>
    </message>
</context>
<context>
    <name>MaterialPackage</name>
    <message>
        <source>Download failed (%1).</source>
        <translation>下载失败（%1）。</translation>
    </message>
    <message>
        <source>The server said: %1</source>
        <translation>服务器返回：%1</translation>
    </message>
    <message>
        <source>the package holds no file this material can use</source>
        <translation>素材包里没有此素材可用的文件</translation>
    </message>
    <message>
        <source>the package&apos;s main file is empty</source>
        <translation>素材包的主文件是空的</translation>
    </message>
    <message>
        <source>the package&apos;s main file cannot be read</source>
        <translation>素材包的主文件无法读取</translation>
    </message>
    <message>
        <source>the picture is cut short or damaged</source>
        <translation>图片不完整或已损坏</translation>
    </message>
    <message>
        <source>the file is cut short or damaged</source>
        <translation>文件不完整或已损坏</translation>
    </message>
    <message>
        <source>the file is cut short (%1 of about %2 KB)</source>
        <translation>文件不完整（只有 %1 KB，应约为 %2 KB）</translation>
    </message>
    <message>
        <source>the file has %1 bytes where the catalogue states %2</source>
        <translation>文件有 %1 字节，素材库标明应为 %2 字节</translation>
    </message>
    <message>
        <source>the file&apos;s checksum differs from the catalogue&apos;s</source>
        <translation>文件的校验值与素材库标明的不符</translation>
    </message>
    <message>
        <source>the file lasts %1 s where the catalogue states %2 s</source>
        <translation>文件时长 %1 秒，素材库标明应为 %2 秒</translation>
    </message>
    <message>
        <source>Download failed: %1.</source>
        <translation>下载失败：%1。</translation>
    </message>
    <message>
        <source>The package was refused (%1).</source>
        <translation>素材包被拒绝（%1）。</translation>
    </message>
    <message>
        <source>Download failed (%1). The server said: %2</source>
        <translation>下载失败（%1）。服务器返回：%2</translation>
    </message>
    <message>
        <source>neither the server nor the catalogue states the file&apos;s size, so a download cut short cannot be told from a whole one</source>
        <translation>服务器和素材目录都未说明文件大小，无法判断下载是否完整</translation>
    </message>
</context>
<context>
    <name>KFExportContentView</name>
    <message>
        <source>%1 kbps, %2 Hz, %3 channels</source>
        <translation>%1 kbps，%2 Hz，%3 声道</translation>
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
    <message>
        <source>The disk is full: the archive %1 could not be written. The archive that was there is kept as it was.</source>
        <translation>磁盘空间不足，无法写入打包文件 %1。原有的打包文件保持不变。</translation>
    </message>
    <message>
        <source>The disk is full: the archive %1 could not be written. Nothing was written there.</source>
        <translation>磁盘空间不足，无法写入打包文件 %1。该位置未写入任何内容。</translation>
    </message>
</context>
<context>
    <name>KFProjectOpening</name>
    <message>
        <source>%1 (from %2 s to %3 s)</source>
        <translation>%1（从 %2 秒到 %3 秒）</translation>
    </message>
    <message>
        <source>These clips hold settings that this version does not draw, neither here nor in an export; those kept are saved back unchanged, the others are left out of the next save:
%1</source>
        <translation>这些片段带有本版本不绘制的设置，预览和导出中都不会显示；保留的设置会原样保存回去，其余的不会写入下次保存：
%1</translation>
    </message>
    <message>
        <source>These clips of the main track were saved at the place of the clip before them; the main track plays its clips one after the other, so they now follow it, and the next save keeps that place:
%1</source>
        <translation>主轨道上的这些片段保存在前一个片段的位置上；主轨道依次播放片段，因此它们现在排在其后，下次保存将保留这个位置：
%1</translation>
    </message>
    <message>
        <source>These text templates now hold another number of layers than their items were saved with. Every saved layer and its text is kept as it was; a layer the template gained shows the template&apos;s own text:
%1</source>
        <translation>以下文字模板现有的图层数与保存时不同。保存的每个图层及其文字均按原样保留；模板新增的图层显示模板自带的文字：
%1</translation>
    </message>
    <message>
        <source>This project was saved by a newer version of the editor (%1). The settings of the project, its tracks, clips, transitions, regions and text layers that this version does not know are kept and saved back unchanged, but are not shown or played here.</source>
        <translation>此项目由较新版本的编辑器（%1）保存。项目、轨道、片段、转场、区域和文字图层中本版本不认识的设置会保留并原样保存，但不会在此显示或播放。</translation>
    </message>
    <message>
        <source>These library materials are not on this computer, were not in the archive and are unknown to the material library, so they could not be restored and do not show:
%1</source>
        <translation>以下素材库素材不在本机上，也不在打包文件中，素材库也不认识它们，因此无法恢复，不会显示：
%1</translation>
    </message>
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
    <message>
        <source>These clips were saved without a place in the picture; they are shown fitted into it (at half size on a picture-in-picture track), as when they are added, and the next save keeps that place:
%1</source>
        <translation>以下片段保存时没有画面中的位置；它们按添加时的方式适配画面显示（画中画轨道上为一半大小），下次保存时会保留这个位置：
%1</translation>
    </message>
    <message>
        <source>… and %1 more</source>
        <translation>……另有 %1 项</translation>
    </message>
    <message>
        <source>These paths in the project file lead outside the folders they belong in, or name no mask of the editor&apos;s; the editor does not use them, and the next save leaves them out:
%1</source>
        <translation>项目文件中的以下路径指向其所属文件夹之外，或不是本编辑器的遮罩；编辑器不会使用它们，下次保存时也不会保留：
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
    <name>ProjectItemMapping</name>
    <message>
        <source>background, kept</source>
        <translation>背景，已保留</translation>
    </message>
    <message>
        <source>chroma key, not kept</source>
        <translation>色度抠图，未保留</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>a clip without a file, at %1 s</source>
        <translation>一个没有文件的片段，位于 %1 秒</translation>
    </message>
    <message>
        <source>%1: %2 layers saved, %3 in the template</source>
        <translation>%1：保存了 %2 个图层，模板中有 %3 个</translation>
    </message>
    <message>
        <source>the animation of %1</source>
        <translation>%1 的动画</translation>
    </message>
    <message>
        <source>the transition %1 of %2</source>
        <translation>%2 的转场 %1</translation>
    </message>
    <message>
        <source>the transition of %1: %2</source>
        <translation>%1 的转场：%2</translation>
    </message>
    <message>
        <source>the animation of %1: %2</source>
        <translation>%1 的动画：%2</translation>
    </message>
    <message>
        <source>the transition of %1: %2 (%3)</source>
        <translation>%1 的转场：%2（%3）</translation>
    </message>
    <message>
        <source>the animation of %1: %2 (%3)</source>
        <translation>%1 的动画：%2（%3）</translation>
    </message>
    <message>
        <source>the mask of %1: %2</source>
        <translation>%1 的遮罩：%2</translation>
    </message>
</context>
<context>
    <name>ProjectFile</name>
    <message>
        <source>&quot;TimeLine&quot; is null: the file holds no timeline</source>
        <translation>“TimeLine”为空：文件中没有时间线</translation>
    </message>
    <message>
        <source>&quot;%1&quot; %2 is not a kind this editor knows</source>
        <translation>“%1”为 %2，不是本编辑器认识的类型</translation>
    </message>
    <message>
        <source>&quot;MaterialType&quot; %1 does not match the &quot;LineType&quot; %2 of its track</source>
        <translation>“MaterialType”为 %1，与所在轨道的“LineType” %2 不符</translation>
    </message>
    <message>
        <source>&quot;LineType&quot; %1 is not a kind of track that holds items</source>
        <translation>“LineType”为 %1，这类轨道不能包含素材</translation>
    </message>
    <message>
        <source>The project file %1 could not be written: %2</source>
        <translation>无法写入项目文件 %1：%2</translation>
    </message>
    <message>
        <source>The project is too large to be saved (%1 MB; at most %2 MB).</source>
        <translation>项目过大，无法保存（%1 MB；最多 %2 MB）。</translation>
    </message>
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
        <source>main video</source>
        <translation>主视频</translation>
    </message>
    <message>
        <source>picture-in-picture</source>
        <translation>画中画</translation>
    </message>
    <message>
        <source>text</source>
        <translation>文字</translation>
    </message>
    <message>
        <source>effects and filters</source>
        <translation>特效和滤镜</translation>
    </message>
    <message>
        <source>overlay</source>
        <translation>叠加</translation>
    </message>
    <message>
        <source>music</source>
        <translation>音乐</translation>
    </message>
    <message>
        <source>The project file is too large: it holds more than %L1 %2 tracks; a project holds at most that many.</source>
        <translation>项目文件过大：其中的%2轨道超过 %L1 条，一个项目最多只能有这么多。</translation>
    </message>
    <message>
        <source>The project is too large to be saved (more than %L1 tracks of one kind).</source>
        <translation>项目过大，无法保存（同一类轨道超过 %L1 条）。</translation>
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
        <source>The project file is too large to open (%L1 MB; a project file holds at most %L2 MB).</source>
        <translation>项目文件过大，无法打开（%L1 MB；项目文件最大 %L2 MB）。</translation>
    </message>
    <message>
        <source>This is a zip archive (such as a packed project), not a project file: unzip it and open the project file inside.</source>
        <translation>这是一个压缩包（例如打包的项目），不是项目文件：请先解压，再打开其中的项目文件。</translation>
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
        <source>The name %1 is not valid UTF-8 text, which the editor cannot use: rename it.</source>
        <translation>名称 %1 不是有效的 UTF-8 文本，编辑器无法使用，请重命名。</translation>
    </message>
    <message>
        <source>The project file %1 could not be read: %2</source>
        <translation>无法读取项目文件 %1：%2</translation>
    </message>
    <message>
        <source>the key &quot;%1&quot; appears more than once</source>
        <translation>键“%1”出现了不止一次</translation>
    </message>
    <message>
        <source>The project file holds more than %L1 regions and text layers; a project holds at most that many.</source>
        <translation>项目文件中的区域和文字图层超过 %L1 个，一个项目最多只能有这么多。</translation>
    </message>
    <message>
        <source>The project file is too large: %1 holds more than %L2 zoom regions; a clip holds at most that many.</source>
        <translation>项目文件过大：%1 中的缩放区域超过 %L2 个，一个片段最多只能有这么多。</translation>
    </message>
    <message>
        <source>The project file is too large: %1 holds more than %L2 mosaic regions; a clip holds at most that many.</source>
        <translation>项目文件过大：%1 中的马赛克区域超过 %L2 个，一个片段最多只能有这么多。</translation>
    </message>
    <message>
        <source>The project file is too large: %1 holds more than %L2 logo-removal regions; a clip holds at most that many.</source>
        <translation>项目文件过大：%1 中的去水印区域超过 %L2 个，一个片段最多只能有这么多。</translation>
    </message>
    <message>
        <source>The project file is too large: %1 holds more than %L2 text layers; a clip holds at most that many.</source>
        <translation>项目文件过大：%1 中的文字图层超过 %L2 个，一个片段最多只能有这么多。</translation>
    </message>
    <message>
        <source>The project is too large to be saved: %1 carries more than %L2 regions of one kind or %L3 text layers.</source>
        <translation>项目过大，无法保存：%1 中同一种区域超过 %L2 个，或文字图层超过 %L3 个。</translation>
    </message>
    <message>
        <source>The project is too large to be saved (%L1 regions and text layers; at most %L2).</source>
        <translation>项目过大，无法保存（区域和文字图层共 %L1 个；最多 %L2 个）。</translation>
    </message>
    <message>
        <source>The disk is full: the project file %1 could not be written. The file that was there is kept as it was.</source>
        <translation>磁盘空间不足，无法写入项目文件 %1。原有的文件保持不变。</translation>
    </message>
    <message>
        <source>The disk is full: the project file %1 could not be written. Nothing was written there.</source>
        <translation>磁盘空间不足，无法写入项目文件 %1。该位置未写入任何内容。</translation>
    </message>
</context>
<context>
    <name>AtomicFile</name>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>the file %1 is read-only</source>
        <translation>文件 %1 是只读的</translation>
    </message>
    <message>
        <source>cannot rename %1 to %2: %3</source>
        <translation>无法将 %1 重命名为 %2：%3</translation>
    </message>
    <message>
        <source>the file was not opened</source>
        <translation>文件未能打开</translation>
    </message>
    <message>
        <source>cannot rename %1 to %2</source>
        <translation>无法将 %1 重命名为 %2</translation>
    </message>
</context>
<context>
    <name>KFFileManager</name>
    <message>
        <source>not a regular file</source>
        <translation>不是普通文件</translation>
    </message>
    <message>
        <source>larger than %1 KB</source>
        <translation>大于 %1 KB</translation>
    </message>
</context>
<context>
    <name>ImportCheck</name>
    <message>
        <source>unsupported type (the name has no extension)</source>
        <translation>不支持的类型（文件名没有扩展名）</translation>
    </message>
    <message>
        <source>unsupported type (.%1)</source>
        <translation>不支持的类型（.%1）</translation>
    </message>
    <message>
        <source>unreadable: the file is gone</source>
        <translation>无法读取（文件已不存在）</translation>
    </message>
    <message>
        <source>unreadable: not a regular file</source>
        <translation>无法读取（不是普通文件）</translation>
    </message>
    <message>
        <source>unreadable: no permission to read it</source>
        <translation>无法读取（没有读取权限）</translation>
    </message>
    <message>
        <source>too large: a picture of more than 100 megapixels</source>
        <translation>过大（图片超过 1 亿像素）</translation>
    </message>
    <message>
        <source>unreadable: damaged or not a media file</source>
        <translation>无法读取（文件已损坏或不是媒体文件）</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1：%2</translation>
    </message>
    <message>
        <source>These files were not added to the media bin:

%1</source>
        <translation>以下文件未添加到本地素材：

%1</translation>
    </message>
    <message>
        <source>… and %1 more (see the details).</source>
        <translation>……另有 %1 个文件（见详细信息）。</translation>
    </message>
    <message>
        <source>unreadable: a link whose target is gone</source>
        <translation>无法读取（链接指向的文件已不存在）</translation>
    </message>
    <message>
        <source>not followed: a link leading out of the chosen folder</source>
        <translation>未导入（链接指向所选文件夹之外）</translation>
    </message>
    <message>
        <source>already in the media bin</source>
        <translation>已在本地素材中</translation>
    </message>
</context>
<context>
    <name>NetManager</name>
    <message>
        <source>The server's reply is larger than %1 MB.</source>
        <translation>服务器的回复大于 %1 MB。</translation>
    </message>
    <message>
        <source>cancelled</source>
        <translation>已取消</translation>
    </message>
    <message>
        <source>The request timed out.</source>
        <translation>请求超时</translation>
    </message>
    <message>
        <source>Could not connect to the server.</source>
        <translation>无法连接到服务器</translation>
    </message>
    <message>
        <source>Request failed: %1 (%2)</source>
        <translation>请求失败：%1（%2）</translation>
    </message>
    <message>
        <source>download failed</source>
        <translation>下载失败</translation>
    </message>
    <message>
        <source>refused file name</source>
        <translation>文件名不被接受</translation>
    </message>
    <message>
        <source>not an http address</source>
        <translation>不是 http 地址</translation>
    </message>
    <message>
        <source>cannot create the folder</source>
        <translation>无法创建文件夹</translation>
    </message>
    <message>
        <source>cannot write into the folder</source>
        <translation>无法写入文件夹</translation>
    </message>
    <message>
        <source>the download is larger than announced or than %1 MB</source>
        <translation>下载的内容超过了声明的大小或 %1 MB</translation>
    </message>
    <message>
        <source>HTTP status %1</source>
        <translation>HTTP 状态 %1</translation>
    </message>
    <message>
        <source>cannot write the file</source>
        <translation>无法写入文件</translation>
    </message>
    <message>
        <source>incomplete transfer</source>
        <translation>传输不完整</translation>
    </message>
    <message>
        <source>unacceptable content type</source>
        <translation>不可接受的内容类型</translation>
    </message>
    <message>
        <source>The server&apos;s reply is not JSON.</source>
        <translation>服务器的回复不是 JSON</translation>
    </message>
    <message>
        <source>The server&apos;s reply is not a JSON object.</source>
        <translation>服务器的回复不是 JSON 对象</translation>
    </message>
    <message>
        <source>bad request</source>
        <translation>请求无效</translation>
    </message>
    <message>
        <source>sign-in required</source>
        <translation>需要登录</translation>
    </message>
    <message>
        <source>access denied</source>
        <translation>拒绝访问</translation>
    </message>
    <message>
        <source>not found</source>
        <translation>未找到</translation>
    </message>
    <message>
        <source>method not allowed</source>
        <translation>不允许的请求方式</translation>
    </message>
    <message>
        <source>request timed out</source>
        <translation>请求超时</translation>
    </message>
    <message>
        <source>no longer available</source>
        <translation>已不再提供</translation>
    </message>
    <message>
        <source>request too large</source>
        <translation>请求过大</translation>
    </message>
    <message>
        <source>too many requests</source>
        <translation>请求过于频繁</translation>
    </message>
    <message>
        <source>server error</source>
        <translation>服务器出错</translation>
    </message>
    <message>
        <source>bad gateway</source>
        <translation>网关出错</translation>
    </message>
    <message>
        <source>service unavailable</source>
        <translation>服务暂不可用</translation>
    </message>
    <message>
        <source>gateway timed out</source>
        <translation>网关超时</translation>
    </message>
    <message>
        <source>request refused</source>
        <translation>请求被拒绝</translation>
    </message>
    <message>
        <source>unexpected reply</source>
        <translation>意外的回复</translation>
    </message>
    <message>
        <source>the server closed the connection</source>
        <translation>服务器关闭了连接</translation>
    </message>
    <message>
        <source>the server&apos;s name is unknown</source>
        <translation>找不到服务器</translation>
    </message>
    <message>
        <source>the secure connection failed</source>
        <translation>安全连接失败</translation>
    </message>
    <message>
        <source>the network is not available</source>
        <translation>网络不可用</translation>
    </message>
    <message>
        <source>the proxy failed</source>
        <translation>代理服务器出错</translation>
    </message>
    <message>
        <source>the server redirects wrongly</source>
        <translation>服务器的重定向有误</translation>
    </message>
    <message>
        <source>the server&apos;s reply is broken</source>
        <translation>服务器的回复有误</translation>
    </message>
    <message>
        <source>network error %1</source>
        <translation>网络错误 %1</translation>
    </message>
</context>
<context>
    <name>PropertyList</name>
    <message>
        <source>A dictionary entry has no key.</source>
        <translation>字典中有一项没有键。</translation>
    </message>
    <message>
        <source>The key %1 has no value.</source>
        <translation>键 %1 没有值。</translation>
    </message>
    <message>
        <source>The property list is nested too deeply.</source>
        <translation>属性列表嵌套过深。</translation>
    </message>
    <message>
        <source>%1 is not a whole number.</source>
        <translation>%1 不是整数。</translation>
    </message>
    <message>
        <source>%1 is not a number.</source>
        <translation>%1 不是数字。</translation>
    </message>
    <message>
        <source>Unknown property list element %1.</source>
        <translation>未知的属性列表元素 %1。</translation>
    </message>
    <message>
        <source>This is not a property list.</source>
        <translation>这不是属性列表。</translation>
    </message>
    <message>
        <source>The property list is too large.</source>
        <translation>属性列表过大。</translation>
    </message>
</context>
<context>
    <name>SourceLocalView</name>
    <message>
        <source>The chosen folders hold %1 media files that are not in the media bin. Import all of them?</source>
        <translation>所选文件夹中有 %1 个尚未导入的媒体文件。全部导入吗？</translation>
    </message>
    <message>
        <source>Import %1 files</source>
        <translation>导入 %1 个文件</translation>
    </message>
</context>
<context>
    <name>SourceMaterialView</name>
    <message>
        <source>The server lists %1 categories; the first %2 are shown.</source>
        <translation>服务器列出 %1 个分类，只显示前 %2 个。</translation>
    </message>
    <message>
        <source>“%1” lists %2 items; the first %3 are shown.</source>
        <translation>“%1”列出 %2 个素材，只显示前 %3 个。</translation>
    </message>
    <message>
        <source>%1 more categories are cut short the same way.</source>
        <translation>另有 %1 个分类同样只显示了一部分。</translation>
    </message>
    <message>
        <source>The tab holds at most %1 items, so %2 further categories were not loaded.</source>
        <translation>每个标签页最多显示 %1 个素材，其余 %2 个分类未载入。</translation>
    </message>
    <message>
        <source>%1 items were left out: their names or ids cannot name a file (longer than 200 bytes, or holding a slash or a control character).</source>
        <translation>有 %1 个素材未显示：其名称或编号不能用作文件名（超过 200 字节，或含有斜杠或控制字符）。</translation>
    </message>
    <message>
        <source>%1 saved lists came from another server address and are not shown.</source>
        <translation>有 %1 个保存的素材列表来自其他服务器地址，未显示。</translation>
    </message>
    <message>
        <source>The material library has no server.</source>
        <translation>素材库没有设置服务器。</translation>
    </message>
    <message>
        <source>The material server sent something that is not a catalogue (%1).</source>
        <translation>素材服务器发来的不是素材目录（%1）。</translation>
    </message>
    <message>
        <source>The material server answered with error %1.</source>
        <translation>素材服务器返回错误（代码 %1）。</translation>
    </message>
    <message>
        <source>The material server answered with error %1 (%2).</source>
        <translation>素材服务器返回错误（代码 %1：%2）。</translation>
    </message>
    <message>
        <source>The material server cannot be reached (%1).</source>
        <translation>无法连接素材服务器（%1）。</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>重试</translation>
    </message>
    <message>
        <source>Loading the catalogue…</source>
        <translation>正在载入素材目录…</translation>
    </message>
    <message>
        <source>%1 Offline: showing the catalogue saved earlier.</source>
        <translation>%1当前离线，显示的是之前保存的素材目录。</translation>
    </message>
    <message>
        <source>%1 of the categories could not be loaded. %2</source>
        <translation>有 %1 个分类无法载入。%2</translation>
    </message>
    <message>
        <source>“%1” was not downloaded: %2 Click the tile to try again.</source>
        <translation>“%1”未能下载：%2点击素材可重试。</translation>
    </message>
</context>
<context>
    <name>UnpackUtil</name>
    <message>
        <source>empty entry name</source>
        <translation>条目名称为空</translation>
    </message>
    <message>
        <source>absolute entry %1</source>
        <translation>条目 %1 使用了绝对路径</translation>
    </message>
    <message>
        <source>entry %1 climbs out of its folder</source>
        <translation>条目 %1 指向所在文件夹之外</translation>
    </message>
    <message>
        <source>entry %1 has control characters</source>
        <translation>条目 %1 含有控制字符</translation>
    </message>
    <message>
        <source>cannot create %1</source>
        <translation>无法创建 %1</translation>
    </message>
    <message>
        <source>cannot write %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>entry larger than announced or not writable</source>
        <translation>条目大于声明的大小或无法写入</translation>
    </message>
    <message>
        <source>entry shorter than announced</source>
        <translation>条目小于声明的大小</translation>
    </message>
    <message>
        <source>no folder to unpack into</source>
        <translation>没有可解压到的文件夹</translation>
    </message>
    <message>
        <source>not a readable archive: %1</source>
        <translation>不是可读取的压缩包：%1</translation>
    </message>
    <message>
        <source>empty archive</source>
        <translation>压缩包是空的</translation>
    </message>
    <message>
        <source>too many entries</source>
        <translation>条目过多</translation>
    </message>
    <message>
        <source>unreadable entry name</source>
        <translation>无法读取的条目名称</translation>
    </message>
    <message>
        <source>entry %1 is a link</source>
        <translation>条目 %1 是链接</translation>
    </message>
    <message>
        <source>entry %1 is encrypted</source>
        <translation>条目 %1 已加密</translation>
    </message>
    <message>
        <source>the package would unpack to more than %1 MB</source>
        <translation>素材包解压后将超过 %1 MB</translation>
    </message>
    <message>
        <source>entry %1 lies outside the folder %2</source>
        <translation>条目 %1 不在文件夹 %2 之内</translation>
    </message>
    <message>
        <source>cannot write into %1</source>
        <translation>无法写入 %1</translation>
    </message>
    <message>
        <source>entry %1 is both a file and a folder</source>
        <translation>条目 %1 既是文件又是文件夹</translation>
    </message>
    <message>
        <source>the package would replace a folder in %1</source>
        <translation>素材包将替换 %1 中的文件夹</translation>
    </message>
    <message>
        <source>cannot move the package into %1</source>
        <translation>无法将素材包移入 %1</translation>
    </message>
    <message>
        <source>not a zip archive</source>
        <translation>不是 zip 压缩包</translation>
    </message>
    <message>
        <source>the archive is inconsistent</source>
        <translation>压缩包内容不一致</translation>
    </message>
    <message>
        <source>a checksum does not match</source>
        <translation>校验和不符</translation>
    </message>
    <message>
        <source>the archive ends too early</source>
        <translation>压缩包不完整</translation>
    </message>
    <message>
        <source>the archive cannot be read</source>
        <translation>无法读取压缩包</translation>
    </message>
    <message>
        <source>the archive cannot be opened</source>
        <translation>无法打开压缩包</translation>
    </message>
    <message>
        <source>not enough memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>a compression method that is not supported</source>
        <translation>不支持的压缩方式</translation>
    </message>
    <message>
        <source>damaged compressed data</source>
        <translation>压缩数据已损坏</translation>
    </message>
    <message>
        <source>encrypted entries</source>
        <translation>含有加密的文件</translation>
    </message>
    <message>
        <source>archive error %1</source>
        <translation>压缩包错误 %1</translation>
    </message>
</context>
<context>
    <name>KFEditVideoDynamicItem</name>
    <message>
        <source>This animation cannot be stored in the material cache.</source>
        <translation>这个动效无法存入素材缓存。</translation>
    </message>
</context>
<context>
    <name>KFEditVideoDynamicView</name>
    <message>
        <source>“%1” was not downloaded: %2 Click it to try again.</source>
        <translation>“%1”未能下载：%2 点击可重试。</translation>
    </message>
</context>
<context>
    <name>QAbstractFileIconProvider</name>
    <message>
        <source>Folder</source>
        <comment>All other platforms</comment>
        <translation>文件夹</translation>
    </message>
    <message>
        <source>Drive</source>
        <translation>驱动器</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>%1 is still being exported. Quitting now stops the export and the file is not written.</source>
        <translation>%1 仍在导出。现在退出会停止导出，文件不会生成。</translation>
    </message>
    <message>
        <source>%1 has been exported; the file is written.</source>
        <translation>%1 已导出完成，文件已保存。</translation>
    </message>
    <message>
        <source>Exporting %1 failed: %2</source>
        <translation>%1 导出失败：%2</translation>
    </message>
    <message>
        <source>The export of %1 was stopped; no file was written.</source>
        <translation>%1 的导出已停止，没有生成文件。</translation>
    </message>
    <message>
        <source>Wait, then quit</source>
        <translation>等待导出完成后退出</translation>
    </message>
    <message>
        <source>Stop and quit</source>
        <translation>停止导出并退出</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Waiting for the export to finish; the editor quits once the file is written.</source>
        <translation>正在等待导出完成，文件写好后即退出。</translation>
    </message>
</context>
<context>
    <name>RenderCommand</name>
    <message>
        <source>the part was written but is not whole: %1</source>
        <translation>分段已写入，但不完整：%1</translation>
    </message>
    <message>
        <source>“%1” was not proven where it was made (rendered by an earlier version)</source>
        <translation>“%1”在生成时未经校验（由较早的版本渲染）</translation>
    </message>
    <message>
        <source>“%1” is damaged: it cannot be read to its end</source>
        <translation>“%1”已损坏：无法读到结尾</translation>
    </message>
    <message>
        <source>“%1” was cut or changed after it was made</source>
        <translation>“%1”在生成后被截断或改动</translation>
    </message>
    <message>
        <source>“%1” cannot be written: its copy differs from it</source>
        <translation>无法写入“%1”：它的副本与它不同</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>文件不存在</translation>
    </message>
    <message>
        <source>cannot be read</source>
        <translation>无法读取</translation>
    </message>
    <message>
        <source>cannot be added</source>
        <translation>无法加入</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1（%2）</translation>
    </message>
    <message>
        <source>--join writes mp4, mov or mkv</source>
        <translation>--join 只能写入 mp4、mov 或 mkv 文件</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 需要一个值</translation>
    </message>
    <message>
        <source>the size “%1” is not WIDTHxHEIGHT between 16 and 7680</source>
        <translation>尺寸“%1”不是 宽x高（16 到 7680 之间）</translation>
    </message>
    <message>
        <source>the frame rate must be a whole number from 1 to 240</source>
        <translation>帧率须为 1 到 240 之间的整数</translation>
    </message>
    <message>
        <source>the video bit rate must be a whole number of kbit/s from 1 to 500000</source>
        <translation>视频码率须为 1 到 500000 之间的整数（kbit/s）</translation>
    </message>
    <message>
        <source>the audio bit rate must be a whole number of kbit/s from 1 to 2000</source>
        <translation>音频码率须为 1 到 2000 之间的整数（kbit/s）</translation>
    </message>
    <message>
        <source>%1 needs a time in seconds</source>
        <translation>%1 需要一个以秒为单位的时间</translation>
    </message>
    <message>
        <source>--segment needs K/N with 1 ≤ K ≤ N</source>
        <translation>--segment 需要 K/N，且 1 ≤ K ≤ N</translation>
    </message>
    <message>
        <source>--progress takes terminal, plain, json or none</source>
        <translation>--progress 可取 terminal、plain、json 或 none</translation>
    </message>
    <message>
        <source>unknown option “%1”</source>
        <translation>未知选项“%1”</translation>
    </message>
    <message>
        <source>--join needs OUTPUT, at least one part and the sound</source>
        <translation>--join 需要输出文件、至少一个分段和声音文件</translation>
    </message>
    <message>
        <source>--join takes no render settings</source>
        <translation>--join 不接受渲染设置</translation>
    </message>
    <message>
        <source>give one project and one output file</source>
        <translation>请给出一个工程文件和一个输出文件</translation>
    </message>
    <message>
        <source>--segment cannot be used with --audio-only, --from or --to</source>
        <translation>--segment 不能与 --audio-only、--from 或 --to 同用</translation>
    </message>
    <message>
        <source>--to must come after --from</source>
        <translation>--to 须晚于 --from</translation>
    </message>
    <message>
        <source>the part “%1” does not exist</source>
        <translation>分段“%1”不存在</translation>
    </message>
    <message>
        <source>the part “%1” cannot be read</source>
        <translation>无法读取分段“%1”</translation>
    </message>
    <message>
        <source>the part “%1” holds no picture</source>
        <translation>分段“%1”没有画面</translation>
    </message>
    <message>
        <source>the part “%1” holds no sound</source>
        <translation>分段“%1”没有声音</translation>
    </message>
    <message>
        <source>the part “%1” was not rendered with the settings of the first</source>
        <translation>分段“%1”的渲染设置与第一个分段不同</translation>
    </message>
    <message>
        <source>the folder “%1” cannot be written</source>
        <translation>文件夹“%1”不可写入</translation>
    </message>
    <message>
        <source>“%1” is one of the parts; choose another output</source>
        <translation>“%1”是分段之一，请换一个输出文件</translation>
    </message>
    <message>
        <source>the output “%1” must end in .mp4, .mkv, .mov, .avi, .wmv, .gif, .mp3 or .aac</source>
        <translation>输出文件“%1”的扩展名须为 .mp4、.mkv、.mov、.avi、.wmv、.gif、.mp3 或 .aac</translation>
    </message>
    <message>
        <source>the parts cannot be put together</source>
        <translation>无法合并这些分段</translation>
    </message>
    <message>
        <source>no space left for “%1”</source>
        <translation>磁盘空间不足，无法写入“%1”</translation>
    </message>
    <message>
        <source>“%1” cannot be written</source>
        <translation>无法写入“%1”</translation>
    </message>
    <message>
        <source>stopped; nothing was written to “%1”</source>
        <translation>已停止，未写入“%1”</translation>
    </message>
    <message>
        <source>%1%  frame %2/%3  %4x  %5 left</source>
        <translation>%1%  帧 %2/%3  %4 倍速  剩余 %5</translation>
    </message>
    <message>
        <source>progress %1% frame %2/%3 speed %4x left %5</source>
        <translation>进度 %1% 帧 %2/%3 速度 %4 倍 剩余 %5</translation>
    </message>
    <message>
        <source>the project “%1” does not exist</source>
        <translation>工程文件“%1”不存在</translation>
    </message>
    <message>
        <source>the name “%1” is not valid UTF-8 text, which the editor cannot use: rename it</source>
        <translation>名称“%1”不是有效的 UTF-8 文本，编辑器无法使用，请重命名</translation>
    </message>
    <message>
        <source>the project “%1” cannot be read</source>
        <translation>无法读取工程文件“%1”</translation>
    </message>
    <message>
        <source>the project “%1” holds nothing to render</source>
        <translation>工程文件“%1”中没有可渲染的内容</translation>
    </message>
    <message>
        <source>“%1” holds sound only: no size, frame rate, video bit rate or segment</source>
        <translation>“%1”只含声音：不能设置尺寸、帧率、视频码率或分段</translation>
    </message>
    <message>
        <source>a gif holds no sound</source>
        <translation>gif 文件不含声音</translation>
    </message>
    <message>
        <source>“%1” is a folder</source>
        <translation>“%1”是一个文件夹</translation>
    </message>
    <message>
        <source>“%1” is a file of the project; choose another output</source>
        <translation>“%1”是工程使用的文件，请换一个输出文件</translation>
    </message>
    <message>
        <source>“%1” holds no sound</source>
        <translation>“%1”不含声音</translation>
    </message>
    <message>
        <source>these sources are missing or cannot be read:</source>
        <translation>以下素材不存在或无法读取：</translation>
    </message>
    <message>
        <source>rendering without these sources (their place is black or silent):</source>
        <translation>将在缺少以下素材的情况下渲染（它们的位置会是黑屏或无声）：</translation>
    </message>
    <message>
        <source>written to “%1” without %2 of its sources</source>
        <translation>已写入“%1”，但缺少 %2 项素材</translation>
    </message>
    <message>
        <source>Try “reelwright-render --help”.</source>
        <translation>请查看“reelwright-render --help”。</translation>
    </message>
    <message>
        <source>%1 fps</source>
        <translation>%1 帧/秒</translation>
    </message>
    <message>
        <source>%1 %2 kbit/s</source>
        <translation>%1 %2 kbit/s</translation>
    </message>
    <message>
        <source>sound %1 %2 kbit/s, %3 Hz, %4 channels</source>
        <translation>声音 %1 %2 kbit/s、%3 Hz、%4 声道</translation>
    </message>
    <message>
        <source>no sound</source>
        <translation>无声音</translation>
    </message>
    <message>
        <source>  picture size by the project's shape (%1):</source>
        <translation>  画面尺寸，按工程的画面比例（%1）：</translation>
    </message>
    <message>
        <source>  frame rate, video bit rate (the same for every picture shape) and sound:</source>
        <translation>  帧率、视频码率（各画面比例相同）和声音：</translation>
    </message>
    <message>
        <source>these files are not parts of a render (rendered without --segment or --audio-only, or by an earlier version):</source>
        <translation>这些文件不是某次渲染的分段（渲染时没有用 --segment 或 --audio-only，或由较早的版本渲染）：</translation>
    </message>
    <message>
        <source>the last file, “%1”, is %2 of a render, not its sound (--audio-only)</source>
        <translation>最后一个文件“%1”是渲染的%2，不是它的声音（--audio-only）</translation>
    </message>
    <message>
        <source>“%1” is the sound of a render: it goes last</source>
        <translation>“%1”是渲染的声音，应放在最后</translation>
    </message>
    <message>
        <source>the join writes %1, and these parts are in another container:</source>
        <translation>合并写入 %1 文件，而这些分段是其他容器格式：</translation>
    </message>
    <message>
        <source>%1 (“%2” as saved at another time)</source>
        <translation>%1（另一时间保存的“%2”）</translation>
    </message>
    <message>
        <source>%1 (“%2”)</source>
        <translation>%1（“%2”）</translation>
    </message>
    <message>
        <source>these parts are of another project than “%1” (“%2”):</source>
        <translation>这些分段与“%1”（“%2”）不是同一个工程：</translation>
    </message>
    <message>
        <source>these segments are of a render at other settings than “%1” (%2, %3):</source>
        <translation>这些分段的渲染设置与“%1”（%2，%3）不同：</translation>
    </message>
    <message>
        <source>segment %1 of %2 is missing</source>
        <translation>缺少第 %1 段（共 %2 段）</translation>
    </message>
    <message>
        <source>segment %1 of %2 is given %3 times: %4</source>
        <translation>第 %1 段（共 %2 段）给出了 %3 次：%4</translation>
    </message>
    <message>
        <source>the parts are not segments 1 to %1 of one render:</source>
        <translation>这些分段不是同一次渲染的第 1 到第 %1 段：</translation>
    </message>
    <message>
        <source>%1 is %2, given in place %3</source>
        <translation>%1 是%2，却放在第 %3 位</translation>
    </message>
    <message>
        <source>the segments are out of order (give them as 1 to %1):</source>
        <translation>分段的顺序不对（请按第 1 到第 %1 段的顺序给出）：</translation>
    </message>
    <message>
        <source>the sound</source>
        <translation>声音</translation>
    </message>
    <message>
        <source>segment %1 of %2</source>
        <translation>第 %1 段（共 %2 段）</translation>
    </message>
    <message>
        <source>--resume goes with --segment or --audio-only</source>
        <translation>--resume 只能与 --segment 或 --audio-only 同用</translation>
    </message>
    <message>
        <source>%1 s long, %2 frames at %3 fps</source>
        <translation>长 %1 秒，共 %2 帧（%3 帧/秒）</translation>
    </message>
    <message>
        <source>%1 s long</source>
        <translation>长 %1 秒</translation>
    </message>
    <message>
        <source>--segment %1/%2: the project is %3, so it has at most %4 segments</source>
        <translation>--segment %1/%2：工程%3，最多只能分 %4 段</translation>
    </message>
    <message>
        <source>--from %1 lies past the end: the project is %2</source>
        <translation>--from %1 超出了工程的结尾：工程%2</translation>
    </message>
    <message>
        <source>no frame lies between --from %1 and --to %2: the project is %3</source>
        <translation>--from %1 与 --to %2 之间没有任何帧：工程%3</translation>
    </message>
    <message>
        <source>the size %1 is rounded to %2: the encoders take even sides only</source>
        <translation>尺寸 %1 已取整为 %2：编码器只接受偶数的边长</translation>
    </message>
    <message>
        <source>“%1” already is %2 of this render; it is kept</source>
        <translation>“%1”已是本次渲染的%2，予以保留</translation>
    </message>
    <message>
        <source>Usage: reelwright-render [options] PROJECT.pve OUTPUT
       reelwright-render --segment K/N [options] PROJECT.pve PART
       reelwright-render --audio-only [options] PROJECT.pve SOUND
       reelwright-render --join OUTPUT PART1 ... PARTN SOUND

Renders a saved project as the export dialog does, without a window. The
container follows OUTPUT's extension: mp4, mkv, mov, avi, wmv, gif, mp3 or aac.
Standard input is not read, and standard output carries only --help and
--version: messages and progress go to standard error.

Options:
  -s, --size WxH           picture size in pixels, 16 to 7680; an odd side is
                           rounded down to even (the encoders need it), and said
  -r, --fps N              frame rate
  -b, --video-bitrate K    video bit rate in kbit/s
  -a, --audio-bitrate K    audio bit rate in kbit/s
      --from S --to T      only the frames whose times lie in [S, T) (seconds)
      --segment K/N        the K-th of N equal spans of the picture (no sound);
                           N at most the project's frame count
      --audio-only         the whole sound alone
      --resume             with --segment or --audio-only: PART is kept when it
                           already is this very part (same project, sources,
                           settings and span) and decodes to its end with the
                           frames and samples it records; rendered otherwise
      --join OUTPUT PART1 ... PARTN SOUND
                           puts segments and sound together without encoding again
      --allow-missing      render even when sources are missing (they are named)
      --check              read the project and check the settings, the span and
                           the sources as a render would; write nothing
      --progress STYLE     terminal, plain, json or none (default: terminal on a
                           terminal, plain lines otherwise)
  -h, --help               this text
      --version            the version

Defaults (the export dialog's; the options above change them):
%1

The join: each part records which segment of how many it is (or the whole sound,
or a span, which the join does not take), of which project, at which settings,
from which sources, and how many frames or samples it holds. The join takes
segments 1 to N of one render, in order, then the sound of the same project, all
in OUTPUT's container (mp4, mov or mkv). A segment missing, repeated or out of
place, or a part of another project, other settings or sources or another
container, is refused (status 2), by name; a part that does not decode to its
end with what it records (cut, damaged) is refused with status 4 before
anything is written.

Exit status:
  0    the file is written
  1    the render failed (the encoder refused the settings, …)
  2    bad usage (also --from past the end, more segments than frames)
  3    the project cannot be read or is refused
  4    sources are missing or cannot be read (named)
  5    the output cannot be written (no space, no permission); what was there is kept
  130  stopped by SIGINT, 143 by SIGTERM; nothing is left behind
</source>
        <translation>用法：reelwright-render [选项] 工程.pve 输出文件
      reelwright-render --segment K/N [选项] 工程.pve 分段
      reelwright-render --audio-only [选项] 工程.pve 声音文件
      reelwright-render --join 输出文件 分段1 ... 分段N 声音文件

不打开窗口，按导出对话框的方式渲染已保存的工程。容器由输出文件的扩展名决定：
mp4、mkv、mov、avi、wmv、gif、mp3 或 aac。不读取标准输入；标准输出只用于
--help 和 --version：消息和进度都写到标准错误。

选项：
  -s, --size 宽x高         画面尺寸（像素，16 到 7680）；奇数的边长向下取整为偶数
                           （编码器的要求），并会提示
  -r, --fps N              帧率
  -b, --video-bitrate K    视频码率（kbit/s）
  -a, --audio-bitrate K    音频码率（kbit/s）
      --from S --to T      只渲染时间在 [S, T) 内的帧（秒）
      --segment K/N        画面 N 等分中的第 K 段（不含声音）；N 不超过工程的帧数
      --audio-only         只渲染完整的声音
      --resume             与 --segment 或 --audio-only 同用：分段文件已是这一段
                           （同一工程、素材、设置和时间段），且能解码到结尾、帧数和
                           采样数与其记录相符时保留它，否则重新渲染
      --join 输出文件 分段1 ... 分段N 声音文件
                           不重新编码，把分段和声音合并起来
      --allow-missing      素材缺失时仍然渲染（会列出缺失的素材）
      --check              像渲染那样读取工程，检查设置、时间段和素材；不写入任何文件
      --progress 样式      terminal、plain、json 或 none（默认：终端上为 terminal，
                           否则为逐行的 plain）
  -h, --help               显示本说明
      --version            显示版本

默认设置（导出对话框的默认值；可用上面的选项改变）：
%1

合并：每个分段都记录了自己是共几段中的第几段（或完整的声音，或一个时间段——
合并不接受时间段）、属于哪个工程、用的是什么设置、读取了哪些素材，以及含有多少帧
或采样。合并只接受同一次渲染的第 1 到第 N 段（按顺序），最后是同一工程的声音，
且都与输出文件是同一种容器（mp4、mov 或 mkv）。缺少、重复或顺序不对的分段，以及
属于其他工程、设置或素材不同、容器不同的分段，都会被拒绝（状态 2），并指出是哪
一个；不能解码到结尾或与记录不符的分段（被截断、已损坏）会在写入任何内容之前被
拒绝（状态 4）。

退出状态：
  0    文件已写成
  1    渲染失败（编码器不接受设置等）
  2    用法错误（包括 --from 超出结尾、分段数多于帧数）
  3    工程文件无法读取或被拒绝
  4    素材不存在或无法读取（会列出）
  5    无法写入输出文件（空间不足、没有权限）；原有文件保持不变
  130  被 SIGINT 停止，143 被 SIGTERM 停止；不留下任何文件
</translation>
    </message>
    <message>
        <source>%1; “%2” is kept as it was</source>
        <translation>%1；“%2”保持原样</translation>
    </message>
    <message>
        <source>%1; nothing was written to “%2”</source>
        <translation>%1；未写入“%2”</translation>
    </message>
    <message>
        <source>these parts are damaged or cut short; render them again (--resume renders only these):</source>
        <translation>这些分段已损坏或被截断；请重新渲染（--resume 只渲染这些分段）：</translation>
    </message>
    <message>
        <source>this source cannot be read to its end:</source>
        <translation>这个素材无法读到结尾：</translation>
    </message>
    <message>
        <source>“%1” renders: %2 s%3</source>
        <translation>“%1”可以渲染：%2 秒%3</translation>
    </message>
    <message>
        <source>, %1 frames</source>
        <translation>，%1 帧</translation>
    </message>
    <message>
        <source>“%1” cannot be read</source>
        <translation>“%1”无法读取</translation>
    </message>
    <message>
        <source>“%1” does not hold the streams its record states</source>
        <translation>“%1”不含其记录所述的流</translation>
    </message>
    <message>
        <source>“%1” cannot be decoded</source>
        <translation>“%1”无法解码</translation>
    </message>
    <message>
        <source>“%1” is damaged: it does not decode to its end</source>
        <translation>“%1”已损坏：无法解码到结尾</translation>
    </message>
    <message>
        <source>“%1” holds %2 of its %3 frames</source>
        <translation>“%1”只含 %3 帧中的 %2 帧</translation>
    </message>
    <message>
        <source>“%1” holds %2 of its %3 sound samples</source>
        <translation>“%1”含 %2 个声音采样，而不是记录的 %3 个</translation>
    </message>
    <message>
        <source>these parts are spans of a render (--from, --to), which the join does not take: it takes segments (--segment) and the whole sound (--audio-only):</source>
        <translation>这些分段是渲染中的时间段（--from、--to），合并不接受：合并只接受分段（--segment）和完整的声音（--audio-only）：</translation>
    </message>
    <message>
        <source>%1 (rendered while sources were missing)</source>
        <translation>%1（渲染时缺少素材）</translation>
    </message>
    <message>
        <source>%1 (rendered with all its sources)</source>
        <translation>%1（渲染时素材齐全）</translation>
    </message>
    <message>
        <source>these parts were rendered from other media files than “%1” (a source was changed, put back or missing between the renders):</source>
        <translation>这些分段所用的媒体文件与“%1”的不同（两次渲染之间有素材被更换、放回或缺失）：</translation>
    </message>
    <message>
        <source>the span from %1 s to %2 s</source>
        <translation>从 %1 秒到 %2 秒的时间段</translation>
    </message>
    <message>
        <source>the span from %1 s to the end</source>
        <translation>从 %1 秒到结尾的时间段</translation>
    </message>
</context>
<context>
    <name>KFExportViewController</name>
    <message>
        <source>The timeline is empty: put clips, pictures or music on it before exporting.</source>
        <translation>时间线是空的：请先放入视频、图片或音乐，再导出。</translation>
    </message>
    <message>
        <source>Type a name for the exported file.</source>
        <translation>请输入导出文件的名称。</translation>
    </message>
    <message>
        <source>There is a folder named &quot;%1&quot; here: choose another name.</source>
        <translation>这里已有名为“%1”的文件夹，请换一个名称。</translation>
    </message>
    <message>
        <source>The timeline has no sound: there is nothing to export as audio.</source>
        <translation>时间线上没有声音，无法导出音频。</translation>
    </message>
</context>
<context>
    <name>KFSettingViewController</name>
    <message>
        <source>%1 x %2 became %3 x %4: %5</source>
        <translation>%1 x %2 已改为 %3 x %4：%5</translation>
    </message>
    <message>
        <source>; </source>
        <translation>；</translation>
    </message>
    <message>
        <source>a side left empty counts as %1 pixels</source>
        <translation>留空的边按 %1 像素计</translation>
    </message>
    <message>
        <source>the editor exports pictures at least %1 pixels on each side</source>
        <translation>本软件导出的画面每边至少 %1 像素</translation>
    </message>
    <message>
        <source>the editor exports pictures at most %1 pixels on each side</source>
        <translation>本软件导出的画面每边至多 %1 像素</translation>
    </message>
    <message>
        <source>the encoders take sides of an even number of pixels only</source>
        <translation>编码器只接受偶数像素的边长</translation>
    </message>
    <message>
        <source>%1 fps is more than an export takes: %2 fps is used</source>
        <translation>帧率 %1 超过导出的上限，已改用 %2</translation>
    </message>
</context>
<context>
    <name>KFExportSuccessController</name>
    <message>
        <source>&quot;%1&quot; could not be read: the file is gone, incomplete or damaged, or was changed while it was exported (%2)</source>
        <translation>素材“%1”无法读取：文件已不存在、不完整或已损坏，或在导出过程中被改动（%2）</translation>
    </message>
    <message>
        <source>not enough space on the disk</source>
        <translation>磁盘空间不足</translation>
    </message>
    <message>
        <source>the output folder cannot be written</source>
        <translation>输出文件夹不可写入</translation>
    </message>
    <message>
        <source>the encoder does not take these export settings</source>
        <translation>编码器不接受当前的导出设置</translation>
    </message>
    <message>
        <source>a source cannot be read (the file was deleted, changed or is damaged)</source>
        <translation>有素材无法读取（文件被删除、改动或已损坏）</translation>
    </message>
    <message>
        <source>the output format is not supported</source>
        <translation>不支持的输出格式</translation>
    </message>
    <message>
        <source>there is nothing to export</source>
        <translation>没有可导出的内容</translation>
    </message>
    <message>
        <source>the output file cannot be written</source>
        <translation>无法写入输出文件</translation>
    </message>
</context>
<context>
    <name>KFExportRender</name>
    <message>
        <source>the export cannot be created</source>
        <translation>无法创建导出</translation>
    </message>
    <message>
        <source>the encoder does not take the picture size %1 x %2</source>
        <translation>编码器不接受画面尺寸 %1 x %2</translation>
    </message>
    <message>
        <source>the project cannot be read</source>
        <translation>无法读取项目</translation>
    </message>
    <message>
        <source>a project is being opened</source>
        <translation>正在打开项目</translation>
    </message>
</context>
<context>
    <name>KFTrackContent</name>
    <message>
        <source>“%1” could not be downloaded, so it was not added to the timeline.</source>
        <translation>“%1”无法下载，未添加到时间线。</translation>
    </message>
</context>
<context>
    <name>RegionBounds</name>
    <message>
        <source>The project would carry more than %L1 regions and text layers, the most a project can hold, with this clip&apos;s copied. Delete some first.</source>
        <translation>复制此片段后，项目的区域和文字图层将超过 %L1 个，即一个项目的上限。请先删除一些。</translation>
    </message>
    <message>
        <source>The project already has %L1 regions and text layers, the most a project can hold. Delete one to add another.</source>
        <translation>项目已有 %L1 个区域和文字图层，已达一个项目的上限。请先删除一个再添加。</translation>
    </message>
    <message>
        <source>This clip already has %L1 regions of this kind, the most a clip can hold. Delete one to add another.</source>
        <translation>此片段已有 %L1 个此类区域，已达一个片段的上限。请先删除一个再添加。</translation>
    </message>
</context>
</TS>
