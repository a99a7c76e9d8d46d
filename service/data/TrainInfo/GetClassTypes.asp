<?xml version="1.0" encoding="utf-8"?>
<ClassTypes>
    <ClassType id="1" name="入门班"/>
    <ClassType id="2" name="提高班"/>
    <ClassType id="3" name="实战班"/>
    <ClassType id="4" name="线上公开课"/>
</ClassTypes>
