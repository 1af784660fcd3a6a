-- The menu's embers: warm sparks that drift up from the foot of the screen,
-- sway, cool from gold to red and fade out before they reach the title.
pVelocity = Allocate(2)
pAge = Allocate(1)
pLife = Allocate(1)
SetNumParticles(400)
SetTexture("images/spark.png")
SetBlendMode(kBlendAdditiveAlpha)

pPosition:Init(fRange(Vec2(40, 780), Vec2(984, 800)))
pVelocity:Init(fRange(Vec2(-18, -110), Vec2(18, -50)))
pLife:Init(fRange(3500, 6500))
pScale:Init(fRange(0.5, 1.4))
pColor:Init(Color(1, 0.78, 0.35, 1))

-- Drift with a sway that turns as the ember ages.
pAge:Anim(pAge + fAge())
pVelocity:Anim(pVelocity + fTimeScale(f2dRotation(pAge[1] / 700) * 12))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
-- Gold to red as it cools, fading in quickly and out slowly.
pColor:Anim(fAlpha(fFade(pAge, Color(1, 0.78, 0.35, 1), 2500, Color(1, 0.35, 0.12, 1)),
                   fFade(pAge, 0, 400, 0.9, 2600, 0.5, 2500, 0)))
Anim(fExpire(fLess(pLife, pAge)))

local rate = NewParticleGenerator()
function Update(seconds)
  CreateParticles(rate(70, seconds * 1000))
end
