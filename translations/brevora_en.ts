<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Cli</name>
    <message numerus="yes">
        <location filename="../cli/runreporter.cpp" line="+172"/>
        <source>%1 of %n images  -   %2
</source>
        <extracomment>A folder done: images handled so far (%1) of the scan&apos;s count, then the folder (%2). The English text keeps &quot;images&quot; for one image too.</extracomment>
        <translation>
            <numerusform>%1 of %n images  -   %2
</numerusform>
            <numerusform>%1 of %n images  -   %2
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+8"/>
        <source>%1% %n left  </source>
        <translation>
            <numerusform>%1% %n left  </numerusform>
            <numerusform>%1% %n left  </numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+14"/>
        <source>%n written</source>
        <translation>
            <numerusform>%n written</numerusform>
            <numerusform>%n written</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <location filename="../cli/scanprinter.cpp" line="+49"/>
        <source>%n up to date</source>
        <translation>
            <numerusform>%n up to date</numerusform>
            <numerusform>%n up to date</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>%n failed</source>
        <translation>
            <numerusform>%n failed</numerusform>
            <numerusform>%n failed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n images: %1 (stopped)
</source>
        <extracomment>The run&apos;s end: the images the run went over, then what became of them (%1). The English text keeps &quot;images&quot; for one image too.</extracomment>
        <translation>
            <numerusform>%n images: %1 (stopped)
</numerusform>
            <numerusform>%n images: %1 (stopped)
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+1"/>
        <source>%n images: %1
</source>
        <translation>
            <numerusform>%n images: %1
</numerusform>
            <numerusform>%n images: %1
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location filename="../cli/scanprinter.cpp" line="-27"/>
        <source>Estimated time %1, from %n sample images fitted in memory
</source>
        <translation>
            <numerusform>Estimated time %1, from %n sample image fitted in memory
</numerusform>
            <numerusform>Estimated time %1, from %n sample images fitted in memory
</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+26"/>
        <source>%n images</source>
        <extracomment>A scan&apos;s count of images. The English text keeps &quot;images&quot; for one image too.</extracomment>
        <translation>
            <numerusform>%n images</numerusform>
            <numerusform>%n images</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ImageFit</name>
    <message numerus="yes">
        <location filename="../engine/image/outcome.cpp" line="+77"/>
        <source>not a readable JPEG (%n colour components)</source>
        <translation>
            <numerusform>not a readable JPEG (%n colour component)</numerusform>
            <numerusform>not a readable JPEG (%n colour components)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+6"/>
        <source>damaged or hostile: more than %n scans</source>
        <translation>
            <numerusform>damaged or hostile: more than %n scan</numerusform>
            <numerusform>damaged or hostile: more than %n scans</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>damaged or hostile: %n scans over %1 × %2 pixels would take too long to decode</source>
        <translation>
            <numerusform>damaged or hostile: %n scan over %1 × %2 pixels would take too long to decode</numerusform>
            <numerusform>damaged or hostile: %n scans over %1 × %2 pixels would take too long to decode</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>RunWords</name>
    <message numerus="yes">
        <location filename="runwords.cpp" line="+7"/>
        <source>%n Directories Found</source>
        <extracomment>The first line of a scan&apos;s list. The English text keeps &quot;Directories&quot; for one folder too: the line is written so by design.</extracomment>
        <translation>
            <numerusform>%n Directories Found</numerusform>
            <numerusform>%n Directories Found</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+7"/>
        <source>%n Files  -   %1</source>
        <extracomment>A scanned folder&apos;s line: its images, then its path (%1). The English text keeps &quot;Files&quot; for one image too, and the blanks are part of it.</extracomment>
        <translation>
            <numerusform>%n Files  -   %1</numerusform>
            <numerusform>%n Files  -   %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n damaged copies to make again</source>
        <translation>
            <numerusform>%n damaged copy to make again</numerusform>
            <numerusform>%n damaged copies to make again</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n damaged copies made again</source>
        <translation>
            <numerusform>%n damaged copy made again</numerusform>
            <numerusform>%n damaged copies made again</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+5"/>
        <source>%n kept</source>
        <translation>
            <numerusform>%n kept</numerusform>
            <numerusform>%n kept</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brevora::Commands</name>
    <message numerus="yes">
        <location filename="../window/commands.cpp" line="+64"/>
        <source>Warning. This process will take %n minutes and will impact on any other use of your PC until finished. Do you want to continue?</source>
        <translation>
            <numerusform>Warning. This process will take %n minute and will impact on any other use of your PC until finished. Do you want to continue?</numerusform>
            <numerusform>Warning. This process will take %n minutes and will impact on any other use of your PC until finished. Do you want to continue?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brevora::Presenter</name>
    <message numerus="yes">
        <location filename="../window/presenter.cpp" line="+28"/>
        <source>%n folders could not be read:</source>
        <translation>
            <numerusform>%n folder could not be read:</numerusform>
            <numerusform>%n folders could not be read:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+13"/>
        <source>... and %n more</source>
        <translation>
            <numerusform>... and %n more</numerusform>
            <numerusform>... and %n more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+117"/>
        <source>%n copies already up to date</source>
        <translation>
            <numerusform>%n copy already up to date</numerusform>
            <numerusform>%n copies already up to date</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+156"/>
        <source>%n copies written</source>
        <translation>
            <numerusform>%n copy written</numerusform>
            <numerusform>%n copies written</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+2"/>
        <source>%n already up to date</source>
        <translation>
            <numerusform>%n already up to date</numerusform>
            <numerusform>%n already up to date</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+25"/>
        <source>%n images could not be resized:</source>
        <translation>
            <numerusform>%n image could not be resized:</numerusform>
            <numerusform>%n images could not be resized:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+14"/>
        <source>%n files in the target were kept:</source>
        <translation>
            <numerusform>%n file in the target was kept:</numerusform>
            <numerusform>%n files in the target were kept:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+13"/>
        <source>%n images appeared after the scan and were left for the next run.</source>
        <translation>
            <numerusform>%n image appeared after the scan and was left for the next run.</numerusform>
            <numerusform>%n images appeared after the scan and were left for the next run.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>brevora::RunNotifier</name>
    <message numerus="yes">
        <location filename="../window/runnotifier.cpp" line="+14"/>
        <source>%n copies written to %1</source>
        <translation>
            <numerusform>%n copy written to %1</numerusform>
            <numerusform>%n copies written to %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>%n images could not be resized.</source>
        <translation>
            <numerusform>%n image could not be resized.</numerusform>
            <numerusform>%n images could not be resized.</numerusform>
        </translation>
    </message>
</context>
</TS>
